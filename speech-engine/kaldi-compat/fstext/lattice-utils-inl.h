// Implementation of lattice-utils.h.
#ifndef KALDI_FSTEXT_LATTICE_UTILS_INL_H_
#define KALDI_FSTEXT_LATTICE_UTILS_INL_H_

#include <utility>
#include <vector>

#include "fstext/lattice-topsort.h"
#include "fstext/string-chain.h"

namespace fst {

namespace internal {

// States in depth-first pre-order: from the start, then from every unvisited
// state in ascending id order; arcs followed in order.
template <class Arc>
std::vector<typename Arc::StateId> DfsPreOrder(const ExpandedFst<Arc> &fst) {
  typedef typename Arc::StateId StateId;
  StateId num_states = fst.NumStates();
  std::vector<bool> visited(num_states, false);
  std::vector<StateId> order;
  order.reserve(num_states);
  std::vector<std::pair<StateId, size_t> > stack;  // (state, next arc index)
  // An explicit stack replaces recursion, so a long lattice cannot exhaust the call stack. An
  // entry keeps only an arc index; the iterator is rebuilt and repositioned with Seek at each
  // step.
  auto visit_from = [&](StateId root) {
    visited[root] = true;
    order.push_back(root);
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      StateId s = stack.back().first;
      size_t &next = stack.back().second;
      ArcIterator<ExpandedFst<Arc> > aiter(fst, s);
      aiter.Seek(next);
      if (aiter.Done()) {
        stack.pop_back();
        continue;
      }
      StateId t = aiter.Value().nextstate;
      // next refers into the stack, so it is advanced before emplace_back, which may reallocate
      // the vector and leave the reference dangling.
      ++next;
      if (!visited[t]) {
        visited[t] = true;
        order.push_back(t);
        stack.emplace_back(t, 0);
      }
    }
  };
  if (fst.Start() != kNoStateId) visit_from(fst.Start());
  for (StateId s = 0; s < num_states; s++)
    if (!visited[s]) visit_from(s);
  return order;
}

}  // namespace internal

// Works in two passes: the first marks chain middles as removed, the second walks the kept states
// and folds each chain into the arc that starts it. With invert set, arcs 5:9, 6:0 and 7:0 in a
// row, with nothing else touching the two states between them, become one arc labelled 9 with the
// string 5 6 7 and the product of the three weights.
template <class Weight, class Int>
void ConvertLattice(const ExpandedFst<ArcTpl<Weight> > &ifst_in,
                    MutableFst<ArcTpl<CompactLatticeWeightTpl<Weight, Int> > > *ofst, bool invert) {
  typedef ArcTpl<Weight> Arc;
  typedef typename Arc::StateId StateId;
  typedef CompactLatticeWeightTpl<Weight, Int> CompactWeight;
  typedef ArcTpl<CompactWeight> CompactArc;

  VectorFst<Arc> inverted;
  const ExpandedFst<Arc> *ifst = &ifst_in;
  if (!invert) {  // strings come from the output side: swap sides first
    inverted = ifst_in;
    Invert(&inverted);
    ifst = &inverted;
  }
  ofst->DeleteStates();
  StateId num_states = ifst->NumStates();
  if (ifst->Start() == kNoStateId) return;

  // A state is the middle of a chain iff it has exactly one arc in, exactly
  // one arc out without an output label, and is neither initial nor final.
  std::vector<int> num_in(num_states, 0);
  // Arcs are counted, not source states, so two parallel arcs into a state give 2 and keep it.
  for (StateId s = 0; s < num_states; s++)
    for (ArcIterator<ExpandedFst<Arc> > aiter(*ifst, s); !aiter.Done(); aiter.Next())
      num_in[aiter.Value().nextstate]++;
  std::vector<bool> removed(num_states, false);
  for (StateId s = 0; s < num_states; s++) {
    // The start state is looked up in new_id at the end, and a final state carries a weight of its
    // own, so neither may vanish into a chain.
    if (s == ifst->Start() || ifst->Final(s) != Weight::Zero()) continue;
    if (num_in[s] != 1 || ifst->NumArcs(s) != 1) continue;
    ArcIterator<ExpandedFst<Arc> > aiter(*ifst, s);
    // A merged arc holds only the label of its first arc, so a state whose outgoing arc has a
    // label must stay.
    removed[s] = aiter.Value().olabel == 0;
  }

  std::vector<StateId> new_id(num_states, kNoStateId);
  auto id_of = [&](StateId s) {
    if (new_id[s] == kNoStateId) new_id[s] = ofst->AddState();
    return new_id[s];
  };
  std::vector<Int> seq;  // the string of the arc being built
  for (StateId s : internal::DfsPreOrder(*ifst)) {
    if (removed[s]) continue;
    StateId src = id_of(s);
    Weight final = ifst->Final(s);
    if (final != Weight::Zero()) ofst->SetFinal(src, CompactWeight(final, std::vector<Int>()));
    for (ArcIterator<ExpandedFst<Arc> > aiter(*ifst, s); !aiter.Done(); aiter.Next()) {
      const Arc &first = aiter.Value();
      Weight w = first.weight;
      seq.clear();
      if (first.ilabel != 0) seq.push_back(first.ilabel);
      StateId t = first.nextstate;
      // This ends even on cyclic input: a removed state has a single incoming arc, so a cycle made
      // only of removed states cannot be entered from a kept one. Such a cycle is dropped from the
      // output.
      while (removed[t]) {
        ArcIterator<ExpandedFst<Arc> > next(*ifst, t);
        const Arc &arc = next.Value();
        w = Times(w, arc.weight);
        if (arc.ilabel != 0) seq.push_back(arc.ilabel);
        t = arc.nextstate;
      }
      StateId dest = id_of(t);
      ofst->AddArc(src, CompactArc(first.olabel, first.olabel, CompactWeight(w, seq), dest));
    }
  }
  ofst->SetStart(new_id[ifst->Start()]);
  TopSortLattice(ofst);
}

// Keeps the original states under their ids, so nextstate carries over unchanged. With invert set,
// an arc labelled 9 with the string 5 6 7 becomes 5:9, 6:0 and 7:0.
template <class Weight, class Int>
void ConvertLattice(const ExpandedFst<ArcTpl<CompactLatticeWeightTpl<Weight, Int> > > &ifst,
                    MutableFst<ArcTpl<Weight> > *ofst, bool invert) {
  typedef ArcTpl<Weight> Arc;
  typedef typename Arc::StateId StateId;
  typedef CompactLatticeWeightTpl<Weight, Int> CompactWeight;
  typedef ArcTpl<CompactWeight> CompactArc;

  ofst->DeleteStates();
  StateId num_states = ifst.NumStates();
  for (StateId s = 0; s < num_states; s++) ofst->AddState();
  ofst->SetStart(ifst.Start());
  // With invert set, strings (transition ids) go on the input side.
  for (StateId s = 0; s < num_states; s++) {
    const CompactWeight final = ifst.Final(s);
    // A non-empty final string needs room for one more arc out of s, the first of its chain.
    ofst->ReserveArcs(s, ifst.NumArcs(s) + (final.String().empty() ? 0 : 1));
    if (final != CompactWeight::Zero()) {
      // A final weight here has no place for a string, so a non-empty one moves onto a chain with
      // label 0, whose returned state becomes final with weight One; s itself stays non-final.
      const std::vector<Int> &str = final.String();
      if (str.empty())
        ofst->SetFinal(s, final.Weight());
      else
        ofst->SetFinal(AddStringChain(ofst, s, 0, str, final.Weight(), kNoStateId, invert),
                       Weight::One());
    }
    for (ArcIterator<ExpandedFst<CompactArc> > aiter(ifst, s); !aiter.Done(); aiter.Next()) {
      const CompactArc &arc = aiter.Value();
      const std::vector<Int> &str = arc.weight.String();
      if (str.empty())
        ofst->AddArc(s, invert ? Arc(0, arc.ilabel, arc.weight.Weight(), arc.nextstate)
                               : Arc(arc.ilabel, 0, arc.weight.Weight(), arc.nextstate));
      else
        AddStringChain(ofst, s, arc.ilabel, str, arc.weight.Weight(), arc.nextstate, invert);
    }
  }
}

template <class Weight, class ScaleFloat>
void ScaleLattice(const std::vector<std::vector<ScaleFloat> > &scale,
                  MutableFst<ArcTpl<Weight> > *fst) {
  typedef ArcTpl<Weight> Arc;
  typedef typename Arc::StateId StateId;
  KALDI_ASSERT(scale.size() == 2 && scale[0].size() == 2 && scale[1].size() == 2);
  if (scale[0][0] == 1.0 && scale[0][1] == 0.0 && scale[1][0] == 0.0 && scale[1][1] == 1.0) return;
  for (StateId s = 0; s < fst->NumStates(); s++) {
    for (MutableArcIterator<MutableFst<Arc> > aiter(fst, s); !aiter.Done(); aiter.Next()) {
      Arc arc = aiter.Value();
      arc.weight = ScaleTupleWeight(arc.weight, scale);
      aiter.SetValue(arc);
    }
    Weight final = fst->Final(s);
    // Zero marks a non-final state and is left alone, so only real final costs are scaled.
    if (final != Weight::Zero()) fst->SetFinal(s, ScaleTupleWeight(final, scale));
  }
}

}  // namespace fst

#endif  // KALDI_FSTEXT_LATTICE_UTILS_INL_H_
