/*
 * Converts between a linear kaldi::Lattice and a LatticePath, and reads the weight and words off
 * the path.
 */
#include "lattice_path.h"

namespace speech_engine {

kaldi::Lattice LatticePath::ToLattice() const {
  kaldi::Lattice lattice;
  lattice.ReserveStates(static_cast<kaldi::Lattice::StateId>(arcs.size() + 1));
  kaldi::Lattice::StateId state = lattice.AddState();
  lattice.SetStart(state);
  // The stored nextstate is ignored and the new state's id used, so states are numbered in path
  // order. Without arcs, the one state is both start and final.
  for (const kaldi::LatticeArc &arc : arcs) {
    kaldi::Lattice::StateId next = lattice.AddState();
    lattice.AddArc(state, kaldi::LatticeArc(arc.ilabel, arc.olabel, arc.weight, next));
    state = next;
  }
  lattice.SetFinal(state, final_weight);
  return lattice;
}

kaldi::LatticeWeight LatticePath::TotalWeight() const {
  kaldi::LatticeWeight total = kaldi::LatticeWeight::One();
  // Times adds floating-point costs, so another order of multiplication could round differently.
  for (const kaldi::LatticeArc &arc : arcs) total = fst::Times(total, arc.weight);
  return fst::Times(total, final_weight);
}

std::vector<kaldi::int32> LatticePath::Words() const {
  std::vector<kaldi::int32> words;
  for (const kaldi::LatticeArc &arc : arcs)
    if (arc.olabel != 0) words.push_back(arc.olabel);
  return words;
}

std::optional<LatticePath> PathOfAllStates(const kaldi::Lattice &lattice) {
  kaldi::Lattice::StateId state = lattice.Start(), visited = 1;
  if (state == fst::kNoStateId) return std::nullopt;
  LatticePath path;
  while (lattice.Final(state) == kaldi::LatticeWeight::Zero()) {
    // visited includes the current state, so at NumStates a further arc could only lead back. This
    // ends cycles: for 0 to 1 to 0 without a final state, visited is 2 at state 1 and the search
    // stops.
    if (lattice.NumArcs(state) != 1 || visited == lattice.NumStates()) return std::nullopt;
    fst::ArcIterator<kaldi::Lattice> arc(lattice, state);
    path.arcs.push_back(arc.Value());
    // Renumbers by position: if start state 5 leads to state 2, the first arc gets nextstate 1.
    path.arcs.back().nextstate = visited;
    state = arc.Value().nextstate;
    visited++;
  }
  if (lattice.NumArcs(state) != 0 || visited != lattice.NumStates()) return std::nullopt;
  path.final_weight = lattice.Final(state);
  return path;
}

}  // namespace speech_engine
