// The best paths of a lattice.
#ifndef SPEECH_ENGINE_SERVER_SRC_REPLIES_NBEST_H_
#define SPEECH_ENGINE_SERVER_SRC_REPLIES_NBEST_H_

#include <vector>

#include "lat/kaldi-lattice.h"
#include "lattice_path.h"

namespace speech_engine {

// The 32 best paths of lattice (all of them if it has fewer), best first:
// the paths of the 32-shortest-path lattice in the order of its start
// state's arcs, after a path without arcs when its start state is final. A
// lattice without paths gives none.
std::vector<LatticePath> Nbest(const kaldi::Lattice &lattice);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_REPLIES_NBEST_H_
