// The best paths of a lattice.
#ifndef SPEECH_ENGINE_SERVER_SRC_REPLIES_NBEST_H_
#define SPEECH_ENGINE_SERVER_SRC_REPLIES_NBEST_H_

#include <vector>

#include "lat/kaldi-lattice.h"
#include "lattice_path.h"
#include "pooled_lattice.h"

namespace speech_engine {

// The 32 best paths of lattice (all of them if it has fewer), best first:
// exactly the paths, in the same order, that fst::ShortestPath with n = 32
// and delta 1e-6 writes and ConvertNbestToVector splits off, each with two
// epsilon arcs of weight One before the lattice's arcs and one of the final
// weight after them. A lattice without paths gives none.
std::vector<LatticePath> Nbest(const kaldi::Lattice &lattice);
std::vector<LatticePath> Nbest(const PooledLattice &lattice);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_REPLIES_NBEST_H_
