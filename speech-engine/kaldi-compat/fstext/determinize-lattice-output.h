// Writing the output states of a lattice determinizer as an FST. An output
// state has is_final, final_weight, final_string and arcs, each arc a label,
// weight, string and nextstate; output state 0 is the start.
#ifndef KALDI_FSTEXT_DETERMINIZE_LATTICE_OUTPUT_H_
#define KALDI_FSTEXT_DETERMINIZE_LATTICE_OUTPUT_H_

#include <vector>

#include <fst/fstlib.h>

#include "fstext/lattice-weight.h"
#include "fstext/string-chain.h"

namespace fst {

namespace internal {

// The states as a compact lattice: one state each, strings as they are.
template <class Repository, class OutputState, class Weight, class IntType>
void WriteCompactLattice(const std::vector<OutputState> &states,
                         MutableFst<ArcTpl<CompactLatticeWeightTpl<Weight, IntType> > > *ofst) {
  typedef CompactLatticeWeightTpl<Weight, IntType> CompactWeight;
  typedef ArcTpl<CompactWeight> CompactArc;
  ofst->DeleteStates();
  if (states.empty()) return;
  ofst->ReserveStates(states.size());
  for (size_t s = 0; s < states.size(); s++) ofst->AddState();
  ofst->SetStart(0);
  for (size_t s = 0; s < states.size(); s++) {
    const OutputState &state = states[s];
    ofst->ReserveArcs(s, state.arcs.size());
    if (state.is_final)
      ofst->SetFinal(s,
                     CompactWeight(state.final_weight, Repository::ToVector(state.final_string)));
    for (const auto &arc : state.arcs)
      ofst->AddArc(s, CompactArc(arc.label, arc.label,
                                 CompactWeight(arc.weight, Repository::ToVector(arc.string)),
                                 arc.nextstate));
  }
}

// The states with each string expanded into a chain of arcs, states and arcs
// numbered and ordered as ConvertLattice expands the compact lattice: labels
// on the input side and string elements on the output side, or the other
// way round when invert is set.
template <class Repository, class OutputState, class Weight>
void WriteExpandedLattice(const std::vector<OutputState> &states, bool invert,
                          MutableFst<ArcTpl<Weight> > *ofst) {
  typedef ArcTpl<Weight> Arc;
  typedef typename Arc::StateId StateId;
  typedef typename Arc::Label Label;
  ofst->DeleteStates();
  if (states.empty()) return;
  StateId num_states = static_cast<StateId>(states.size());
  for (StateId s = 0; s < num_states; s++) ofst->AddState();
  ofst->SetStart(0);
  std::vector<Label> labels;  // of the string being expanded
  for (StateId s = 0; s < num_states; s++) {
    const OutputState &state = states[s];
    bool final_chain = state.is_final && state.final_string != nullptr;
    ofst->ReserveArcs(s, state.arcs.size() + (final_chain ? 1 : 0));
    if (state.is_final) {
      if (!final_chain) {
        ofst->SetFinal(s, state.final_weight);
      } else {
        Repository::Labels(state.final_string, nullptr, &labels);
        ofst->SetFinal(AddStringChain(ofst, s, 0, labels, state.final_weight, kNoStateId, invert),
                       Weight::One());
      }
    }
    for (const auto &arc : state.arcs) {
      if (arc.string == nullptr) {
        ofst->AddArc(s, invert ? Arc(0, arc.label, arc.weight, arc.nextstate)
                               : Arc(arc.label, 0, arc.weight, arc.nextstate));
        continue;
      }
      Repository::Labels(arc.string, nullptr, &labels);
      AddStringChain(ofst, s, arc.label, labels, arc.weight, arc.nextstate, invert);
    }
  }
}

}  // namespace internal

}  // namespace fst

#endif  // KALDI_FSTEXT_DETERMINIZE_LATTICE_OUTPUT_H_
