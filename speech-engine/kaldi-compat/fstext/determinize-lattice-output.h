// Writing the output states of a lattice determinizer as an FST. An output
// state has is_final, final_weight, final_string and its arcs at
// arcs[arc_begin, arc_begin + num_arcs), each arc a label, weight, string and
// nextstate; output state 0 is the start.
#ifndef KALDI_FSTEXT_DETERMINIZE_LATTICE_OUTPUT_H_
#define KALDI_FSTEXT_DETERMINIZE_LATTICE_OUTPUT_H_

#include <vector>

#include <fst/fstlib.h>

#include "fstext/lattice-weight.h"
#include "fstext/string-chain.h"

namespace fst {

namespace internal {

// The states as a compact lattice: one state each, strings as they are.
template <class Repository, class OutputState, class OutputArc, class Weight, class IntType>
void WriteCompactLattice(const std::vector<OutputState> &states, const std::vector<OutputArc> &arcs,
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
    ofst->ReserveArcs(s, state.num_arcs);
    if (state.is_final)
      ofst->SetFinal(s,
                     CompactWeight(state.final_weight, Repository::ToVector(state.final_string)));
    for (size_t a = state.arc_begin; a < state.arc_begin + state.num_arcs; a++)
      ofst->AddArc(s,
                   CompactArc(arcs[a].label, arcs[a].label,
                              CompactWeight(arcs[a].weight, Repository::ToVector(arcs[a].string)),
                              arcs[a].nextstate));
  }
}

// The states with each string expanded into a chain of arcs, states and arcs
// numbered and ordered as ConvertLattice expands the compact lattice: labels
// on the input side and string elements on the output side, or the other
// way round when invert is set. ofst is a MutableFst or has the members of
// one that this uses.
template <class Repository, class OutputState, class OutputArc, class Fst>
void WriteExpandedLattice(const std::vector<OutputState> &states,
                          const std::vector<OutputArc> &arcs, bool invert, Fst *ofst) {
  typedef typename Fst::Arc Arc;
  typedef typename Arc::StateId StateId;
  typedef typename Arc::Label Label;
  typedef typename Arc::Weight Weight;
  ofst->DeleteStates();
  if (states.empty()) return;
  StateId num_states = static_cast<StateId>(states.size());
  // The chains' states come after these.
  size_t total_states = states.size();
  for (const OutputState &state : states) {
    if (state.is_final) total_states += Repository::Length(state.final_string);
    for (size_t a = state.arc_begin; a < state.arc_begin + state.num_arcs; a++)
      if (arcs[a].string != nullptr) total_states += Repository::Length(arcs[a].string) - 1;
  }
  ofst->ReserveStates(total_states);
  for (StateId s = 0; s < num_states; s++) ofst->AddState();
  ofst->SetStart(0);
  std::vector<Label> labels;  // of the string being expanded
  for (StateId s = 0; s < num_states; s++) {
    const OutputState &state = states[s];
    bool final_chain = state.is_final && state.final_string != nullptr;
    ofst->ReserveArcs(s, state.num_arcs + (final_chain ? 1 : 0));
    if (state.is_final) {
      if (!final_chain) {
        ofst->SetFinal(s, state.final_weight);
      } else {
        Repository::Labels(state.final_string, nullptr, &labels);
        ofst->SetFinal(AddStringChain(ofst, s, 0, labels, state.final_weight, kNoStateId, invert),
                       Weight::One());
      }
    }
    for (size_t a = state.arc_begin; a < state.arc_begin + state.num_arcs; a++) {
      const OutputArc &arc = arcs[a];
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
