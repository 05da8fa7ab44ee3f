/*
 * Builds a flat, read-only copy of a lattice and serves it through the OpenFst interface. The
 * constructor first fixes a new number for each state, then appends final weights and arcs in that
 * new order, so one state's arcs are contiguous and end where the next state's begin. The
 * accessors and iterators then only index into those arrays.
 */
#include "lat/topsorted-lattice.h"

#include "fstext/lattice-topsort.h"

namespace fst {

TopSortedLattice::TopSortedLattice(const ExpandedFst<Arc> &fst, Label erase_from)
    : start_(fst.Start()) {
  const StateId num_states = fst.NumStates();
  std::vector<StateId> order;
  bool sorted = start_ != kNoStateId && internal::TopologicalOrderOf(fst, &order);
  if (sorted) {
    properties_ |= kAcyclic | kInitialAcyclic | kTopSorted;
    // order maps an old state id to its new one, so the start state has to be translated as well.
    start_ = order[start_];
  } else {
    order.resize(num_states);
    for (StateId s = 0; s < num_states; s++) order[s] = s;
  }
  // The inverse of order, new id to old: order {2, 0, 1} gives state_at {1, 2, 0}, so old state 1
  // is written first.
  std::vector<StateId> state_at(num_states);
  size_t num_arcs = 0;
  for (StateId s = 0; s < num_states; s++) {
    state_at[order[s]] = s;
    num_arcs += fst.NumArcs(s);
  }
  finals_.reserve(num_states);
  arc_begin_.reserve(num_states + 1);
  arcs_.reserve(num_arcs);
  for (StateId s : state_at) {
    finals_.push_back(fst.Final(s));
    arc_begin_.push_back(arcs_.size());
    for (ArcIterator<ExpandedFst<Arc> > aiter(fst, s); !aiter.Done(); aiter.Next()) {
      arcs_.push_back(aiter.Value());
      Arc &arc = arcs_.back();
      if (arc.ilabel >= erase_from) arc.ilabel = 0;
      // Targets still carry the source's ids here and must be renumbered to match the new state
      // order.
      arc.nextstate = order[arc.nextstate];
    }
  }
  // The closing entry gives the last state an end, since arc ranges are read as arc_begin_[s] to
  // arc_begin_[s + 1].
  arc_begin_.push_back(arcs_.size());
}

size_t TopSortedLattice::NumInputEpsilons(StateId s) const {
  size_t count = 0;
  for (size_t a = arc_begin_[s]; a < arc_begin_[s + 1]; a++) count += arcs_[a].ilabel == 0;
  return count;
}

size_t TopSortedLattice::NumOutputEpsilons(StateId s) const {
  size_t count = 0;
  for (size_t a = arc_begin_[s]; a < arc_begin_[s + 1]; a++) count += arcs_[a].olabel == 0;
  return count;
}

uint64 TopSortedLattice::Properties(uint64 mask, bool test) const {
  // Without test, only what the constructor recorded is reported; with it, the requested
  // properties are computed from the arcs.
  if (!test) return properties_ & mask;
  uint64 known;
  return internal::TestProperties(*this, mask, &known) & mask;
}

const std::string &TopSortedLattice::Type() const {
  static const std::string type = "topsorted-lattice";
  return type;
}

TopSortedLattice *TopSortedLattice::Copy(bool) const { return new TopSortedLattice(*this); }

void TopSortedLattice::InitStateIterator(StateIteratorData<Arc> *data) const {
  data->base = nullptr;
  data->nstates = NumStates();
}

void TopSortedLattice::InitArcIterator(StateId s, ArcIteratorData<Arc> *data) const {
  data->base = nullptr;
  // The iterator reads straight from arcs_, so this lattice must outlive it; the null ref_count
  // means there is nothing to release.
  data->arcs = arcs_.data() + arc_begin_[s];
  data->narcs = NumArcs(s);
  data->ref_count = nullptr;
}

}  // namespace fst
