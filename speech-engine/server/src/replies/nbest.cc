#include "nbest.h"

#include <fst/fstlib.h>

#include "base/kaldi-error.h"

namespace speech_engine {

namespace {

// The path of the n-best lattice from start_arc to the final state it leads
// to; every state after the start has at most one arc.
LatticePath PathFrom(const kaldi::Lattice &nbest, const kaldi::LatticeArc &start_arc) {
  LatticePath path;
  path.arcs.push_back(start_arc);
  path.arcs.back().nextstate = 1;
  kaldi::Lattice::StateId state = start_arc.nextstate;
  while (nbest.NumArcs(state) != 0) {
    KALDI_ASSERT(nbest.NumArcs(state) == 1 && nbest.Final(state) == kaldi::LatticeWeight::Zero());
    fst::ArcIterator<kaldi::Lattice> arc(nbest, state);
    path.arcs.push_back(arc.Value());
    path.arcs.back().nextstate = static_cast<kaldi::Lattice::StateId>(path.arcs.size());
    state = arc.Value().nextstate;
  }
  path.final_weight = nbest.Final(state);
  KALDI_ASSERT(path.final_weight != kaldi::LatticeWeight::Zero());
  return path;
}

}  // namespace

std::vector<LatticePath> Nbest(const kaldi::Lattice &lattice) {
  constexpr int kNumPaths = 32;
  kaldi::Lattice shortest;
  fst::ShortestPath(lattice, &shortest, kNumPaths, false, false, kaldi::LatticeWeight::Zero(),
                    fst::kNoStateId, 1e-6F);
  std::vector<LatticePath> paths;
  const kaldi::Lattice::StateId start = shortest.Start();
  if (start == fst::kNoStateId) return paths;
  const bool start_is_final = shortest.Final(start) != kaldi::LatticeWeight::Zero();
  paths.reserve(shortest.NumArcs(start) + (start_is_final ? 1 : 0));
  if (start_is_final) paths.push_back(LatticePath{{}, shortest.Final(start)});
  for (fst::ArcIterator<kaldi::Lattice> arc(shortest, start); !arc.Done(); arc.Next())
    paths.push_back(PathFrom(shortest, arc.Value()));
  return paths;
}

}  // namespace speech_engine
