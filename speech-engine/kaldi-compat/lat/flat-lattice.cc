/*
 * Holds a lattice as three flat arrays: final weights and arc ranges indexed by state, and one arc
 * array those ranges cut up. A lattice is either copied from another FST, renumbered into
 * topological order where one exists, or wrapped around arrays the caller has built. The iterator
 * hooks then hand out plain counts and pointers into those arrays.
 */
#include "lat/flat-lattice.h"

#include "fstext/lattice-topsort.h"

namespace fst {

FlatLattice FlatLattice::TopSortedCopy(const ExpandedFst<Arc> &fst, Label erase_from) {
  auto data = std::make_shared<Data>();
  uint64 properties = kExpanded;
  data->start = fst.Start();
  const StateId num_states = fst.NumStates();
  std::vector<StateId> order;
  // With no start state or no topological order, the numbering stays as it was and only kExpanded
  // is claimed.
  if (data->start != kNoStateId && internal::TopologicalOrderOf(fst, &order)) {
    properties |= kAcyclic | kInitialAcyclic | kTopSorted;
    data->start = order[data->start];
  } else {
    order.resize(num_states);
    for (StateId s = 0; s < num_states; s++) order[s] = s;
  }
  // The inverse of order, so states can be written in their new sequence: order {1, 2, 0} gives
  // state_at {2, 0, 1}.
  std::vector<StateId> state_at(num_states);
  size_t num_arcs = 0;
  for (StateId s = 0; s < num_states; s++) {
    state_at[order[s]] = s;
    num_arcs += fst.NumArcs(s);
  }
  data->finals.reserve(num_states);
  data->ranges.reserve(num_states);
  data->arcs.reserve(num_arcs);
  for (StateId s : state_at) {
    data->finals.push_back(fst.Final(s));
    const size_t first = data->arcs.size();
    for (ArcIterator<ExpandedFst<Arc> > aiter(fst, s); !aiter.Done(); aiter.Next()) {
      data->arcs.push_back(aiter.Value());
      Arc &arc = data->arcs.back();
      // Labels from erase_from up become epsilons on the input side only; the arc keeps its place,
      // output label and weight.
      if (arc.ilabel >= erase_from) arc.ilabel = 0;
      arc.nextstate = order[arc.nextstate];
    }
    data->ranges.push_back(ArcRange{first, data->arcs.size() - first});
  }
  return FlatLattice(std::move(data), properties);
}

// Claims no sortedness, even if the arrays happen to be in order.
FlatLattice::FlatLattice(StateId start, std::vector<Weight> finals, std::vector<ArcRange> ranges,
                         std::vector<Arc> arcs)
    : properties_(kExpanded) {
  auto data = std::make_shared<Data>();
  data->start = start;
  data->finals = std::move(finals);
  data->ranges = std::move(ranges);
  data->arcs = std::move(arcs);
  data_ = std::move(data);
}

size_t FlatLattice::NumInputEpsilons(StateId s) const { return NumEpsilons(s, &Arc::ilabel); }

size_t FlatLattice::NumOutputEpsilons(StateId s) const { return NumEpsilons(s, &Arc::olabel); }

size_t FlatLattice::NumEpsilons(StateId s, Label Arc::*side) const {
  const ArcRange &range = data_->ranges[static_cast<size_t>(s)];
  size_t count = 0;
  for (size_t a = range.first; a < range.first + range.count; a++)
    count += data_->arcs[a].*side == 0;
  return count;
}

uint64 FlatLattice::Properties(uint64 mask, bool test) const {
  if (!test) return properties_ & mask;
  // What the test finds is not stored, so a later call without test still gives only the
  // construction-time bits.
  uint64 known;
  return internal::TestProperties(*this, mask, &known) & mask;
}

const std::string &FlatLattice::Type() const {
  static const std::string *const type = new std::string("flat");
  return *type;
}

FlatLattice *FlatLattice::Copy(bool /*safe*/) const { return new FlatLattice(*this); }

void FlatLattice::InitStateIterator(StateIteratorData<Arc> *data) const {
  data->base = nullptr;
  data->nstates = NumStates();
}

void FlatLattice::InitArcIterator(StateId s, ArcIteratorData<Arc> *data) const {
  const ArcRange &range = data_->ranges[static_cast<size_t>(s)];
  // With a null base the iterator walks the array directly; the pointer holds no reference, so the
  // lattice data must outlive it.
  data->base = nullptr;
  data->arcs = data_->arcs.data() + range.first;
  data->narcs = range.count;
  data->ref_count = nullptr;
}

}  // namespace fst
