// Topological sorting of vector lattices, cheaper than the generic sort:
// one depth-first pass over arc arrays and an in-place rewrite of only the
// states that move, with the generic sort's exact outcome.
#ifndef KALDI_FSTEXT_LATTICE_TOPSORT_H_
#define KALDI_FSTEXT_LATTICE_TOPSORT_H_

#include <fst/fstlib.h>

#include <cstdint>
#include <vector>

namespace fst {

namespace internal {

// Fills (*order)[s] with the position of state s in the topological order
// fst::TopSort gives: a depth-first visit from the start state, then from
// every unvisited state in ascending order, arcs in their order, positions
// in reverse finishing order. Returns false (order unspecified) on a cycle.
// REQUIRES: fst has a start state.
template <class F>
bool TopologicalOrder(const F &fst, std::vector<typename F::Arc::StateId> *order) {
  typedef typename F::Arc::StateId StateId;
  enum Color : uint8_t { kWhite, kGrey, kBlack };
  // A state being visited; its successors, in arc order, are
  // successors[begin, end) and the next one to look at is successors[next].
  struct Frame {
    StateId state;
    size_t begin;
    size_t next;
  };
  const StateId num_states = fst.NumStates();
  std::vector<uint8_t> color(num_states, kWhite);
  std::vector<Frame> stack;
  std::vector<StateId> successors;  // of the states on the stack, stacked alike
  order->resize(num_states);
  StateId position = num_states;
  auto discover = [&](StateId s) {
    color[s] = kGrey;
    size_t begin = successors.size();
    for (ArcIterator<F> aiter(fst, s); !aiter.Done(); aiter.Next())
      successors.push_back(aiter.Value().nextstate);
    stack.push_back(Frame{s, begin, begin});
  };
  const StateId start = fst.Start();
  for (StateId root = start; root < num_states;) {
    discover(root);
    while (!stack.empty()) {
      Frame &top = stack.back();
      if (top.next == successors.size()) {
        color[top.state] = kBlack;
        (*order)[top.state] = --position;
        successors.resize(top.begin);
        stack.pop_back();
        continue;
      }
      StateId next = successors[top.next++];
      if (color[next] == kWhite)
        discover(next);
      else if (color[next] == kGrey)
        return false;
    }
    for (root = root == start ? 0 : root + 1; root < num_states && color[root] != kWhite; root++) {
    }
  }
  return true;
}

// The same for any expanded fst, reading vector ones directly.
template <class Arc>
bool TopologicalOrderOf(const ExpandedFst<Arc> &fst, std::vector<typename Arc::StateId> *order) {
  if (auto *vector_fst = dynamic_cast<const VectorFst<Arc> *>(&fst))
    return TopologicalOrder(*vector_fst, order);
  return TopologicalOrder(fst, order);
}

// Moves every state s to order[s], arcs following, as fst::StateSort does
// (the same property bits afterwards). Untouched are states that neither
// move nor have an arc into a moving state: their content stays the same.
template <class Arc>
void PermuteStates(const std::vector<typename Arc::StateId> &order, VectorFst<Arc> *fst) {
  typedef typename Arc::StateId StateId;
  typedef typename Arc::Weight Weight;
  const uint64_t props = fst->Properties(kStateSortProperties, false);
  const StateId num_states = fst->NumStates();
  std::vector<StateId> moved;  // old ids of the states to rewrite
  std::vector<Weight> finals;
  std::vector<size_t> arc_begin;  // moved[i]'s arcs: arcs[arc_begin[i] .. arc_begin[i + 1])
  std::vector<Arc> arcs;
  for (StateId s = 0; s < num_states; s++) {
    bool changes = order[s] != s;
    for (ArcIterator<VectorFst<Arc> > aiter(*fst, s); !changes && !aiter.Done(); aiter.Next())
      changes = order[aiter.Value().nextstate] != aiter.Value().nextstate;
    if (!changes) continue;
    moved.push_back(s);
    finals.push_back(fst->Final(s));
    arc_begin.push_back(arcs.size());
    for (ArcIterator<VectorFst<Arc> > aiter(*fst, s); !aiter.Done(); aiter.Next()) {
      arcs.push_back(aiter.Value());
      arcs.back().nextstate = order[arcs.back().nextstate];
    }
  }
  arc_begin.push_back(arcs.size());
  fst->SetStart(order[fst->Start()]);
  for (size_t i = 0; i < moved.size(); i++) {
    StateId target = order[moved[i]];
    fst->SetFinal(target, finals[i]);
    fst->DeleteArcs(target);
    fst->ReserveArcs(target, arc_begin[i + 1] - arc_begin[i]);
    for (size_t a = arc_begin[i]; a < arc_begin[i + 1]; a++) fst->AddArc(target, arcs[a]);
  }
  fst->SetProperties(props, kFstProperties);
}

}  // namespace internal

// Sorts fst's states topologically with exactly fst::TopSort's result: the
// same state order, the same property bits; on a cycle fst keeps its states
// and is marked cyclic. Returns false on a cycle.
template <class Arc>
bool TopSortLattice(MutableFst<Arc> *fst) {
  auto *vector_fst = dynamic_cast<VectorFst<Arc> *>(fst);
  if (vector_fst == nullptr || fst->Start() == kNoStateId) return TopSort(fst);
  std::vector<typename Arc::StateId> order;
  if (!internal::TopologicalOrder(*vector_fst, &order)) {
    fst->SetProperties(kCyclic | kNotTopSorted, kCyclic | kNotTopSorted);
    return false;
  }
  internal::PermuteStates(order, vector_fst);
  fst->SetProperties(kAcyclic | kInitialAcyclic | kTopSorted,
                     kAcyclic | kInitialAcyclic | kTopSorted);
  return true;
}

}  // namespace fst

#endif  // KALDI_FSTEXT_LATTICE_TOPSORT_H_
