// The best paths of a lattice.
#ifndef SPEECH_ENGINE_SERVER_SRC_REPLIES_NBEST_H_
#define SPEECH_ENGINE_SERVER_SRC_REPLIES_NBEST_H_

#include <vector>

#include "lat/kaldi-lattice.h"

namespace speech_engine {

// The 32 best paths of lattice (all of them if it has fewer), each as a
// linear lattice, best first. A lattice without paths gives none.
std::vector<kaldi::Lattice> Nbest(const kaldi::Lattice &lattice);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_REPLIES_NBEST_H_
