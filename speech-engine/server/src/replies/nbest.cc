#include "nbest.h"

#include "fstext/fstext-utils.h"

namespace speech_engine {

std::vector<kaldi::Lattice> Nbest(const kaldi::Lattice &lattice) {
  constexpr int kNumPaths = 32;
  kaldi::Lattice shortest;
  fst::ShortestPath(lattice, &shortest, kNumPaths, false, false, kaldi::LatticeWeight::Zero(),
                    fst::kNoStateId, 1e-6F);
  std::vector<kaldi::Lattice> paths;
  fst::ConvertNbestToVector(shortest, &paths);
  return paths;
}

}  // namespace speech_engine
