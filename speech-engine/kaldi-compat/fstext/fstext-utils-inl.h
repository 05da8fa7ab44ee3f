// Implementation of fstext-utils.h.
#ifndef KALDI_FSTEXT_FSTEXT_UTILS_INL_H_
#define KALDI_FSTEXT_FSTEXT_UTILS_INL_H_

#include <vector>

#include "base/kaldi-common.h"

namespace fst {

// Labels and weight are gathered in locals and copied out only once the final state is reached,
// which is what keeps the outputs untouched on failure. Null output pointers are skipped. For
// example, arcs 4:0 and 5:9 give inputs {4, 5} and outputs {9}.
template <class Arc, class I>
bool GetLinearSymbolSequence(const Fst<Arc> &fst, std::vector<I> *isymbols_out,
                             std::vector<I> *osymbols_out, typename Arc::Weight *tot_weight_out) {
  typedef typename Arc::StateId StateId;
  typedef typename Arc::Weight Weight;
  Weight tot_weight = Weight::One();
  std::vector<I> ilabel_seq, olabel_seq;
  StateId cur_state = fst.Start();
  if (cur_state == kNoStateId) {
    if (isymbols_out != nullptr) isymbols_out->clear();
    if (osymbols_out != nullptr) osymbols_out->clear();
    // Zero is the weight of having no path, unlike One, which an empty path would have.
    if (tot_weight_out != nullptr) *tot_weight_out = Weight::Zero();
    return true;
  }
  while (true) {
    Weight w = fst.Final(cur_state);
    if (w != Weight::Zero()) {
      tot_weight = Times(tot_weight, w);
      // A final state with arcs leaves two readings, stop here or go on, so the FST is not linear.
      if (fst.NumArcs(cur_state) != 0) return false;
      if (isymbols_out != nullptr) *isymbols_out = ilabel_seq;
      if (osymbols_out != nullptr) *osymbols_out = olabel_seq;
      if (tot_weight_out != nullptr) *tot_weight_out = tot_weight;
      return true;
    }
    // Also refuses a dead end: a state that is not final and has no arcs.
    if (fst.NumArcs(cur_state) != 1) return false;
    ArcIterator<Fst<Arc> > iter(fst, cur_state);
    const Arc &arc = iter.Value();
    tot_weight = Times(tot_weight, arc.weight);
    if (arc.ilabel != 0) ilabel_seq.push_back(arc.ilabel);
    if (arc.olabel != 0) olabel_seq.push_back(arc.olabel);
    cur_state = arc.nextstate;
  }
}

// Follows each arc of the start state to its end and copies the states it meets into a new FST,
// numbered from 0 in path order. Epsilon arcs are copied too. A tail shared by several paths is
// copied once for each of them. Branches or dead ends past the start state fail an assertion.
template <class Arc>
void ConvertNbestToVector(const Fst<Arc> &fst, std::vector<VectorFst<Arc> > *fsts_out) {
  typedef typename Arc::Weight Weight;
  typedef typename Arc::StateId StateId;
  fsts_out->clear();
  StateId start_state = fst.Start();
  if (start_state == kNoStateId) return;
  size_t n_arcs = fst.NumArcs(start_state);
  bool start_is_final = fst.Final(start_state) != Weight::Zero();
  // Reserves the exact result count, so the resize calls below do not move FSTs that are already
  // built.
  fsts_out->reserve(n_arcs + (start_is_final ? 1 : 0));
  if (start_is_final) {
    fsts_out->resize(fsts_out->size() + 1);
    StateId s = fsts_out->back().AddState();
    fsts_out->back().SetFinal(s, fst.Final(start_state));
  }
  for (ArcIterator<Fst<Arc> > start_aiter(fst, start_state); !start_aiter.Done();
       start_aiter.Next()) {
    fsts_out->resize(fsts_out->size() + 1);
    VectorFst<Arc> &ofst = fsts_out->back();
    // The first arc is copied outside the loop because the start state may have many arcs, while
    // the loop insists on at most one per state.
    const Arc &first_arc = start_aiter.Value();
    StateId cur_state = start_state, cur_ostate = ofst.AddState();
    ofst.SetStart(cur_ostate);
    StateId next_ostate = ofst.AddState();
    ofst.AddArc(cur_ostate, Arc(first_arc.ilabel, first_arc.olabel, first_arc.weight, next_ostate));
    cur_state = first_arc.nextstate;
    cur_ostate = next_ostate;
    while (true) {
      size_t this_n_arcs = fst.NumArcs(cur_state);
      KALDI_ASSERT(this_n_arcs <= 1);
      if (this_n_arcs == 1) {
        // A final state in mid-path would make two paths out of one.
        KALDI_ASSERT(fst.Final(cur_state) == Weight::Zero());
        ArcIterator<Fst<Arc> > aiter(fst, cur_state);
        const Arc &arc = aiter.Value();
        next_ostate = ofst.AddState();
        ofst.AddArc(cur_ostate, Arc(arc.ilabel, arc.olabel, arc.weight, next_ostate));
        cur_state = arc.nextstate;
        cur_ostate = next_ostate;
      } else {
        Weight final_weight = fst.Final(cur_state);
        // The path has run out of arcs, so it must end in a final state; that weight goes to the
        // last copied state.
        KALDI_ASSERT(final_weight != Weight::Zero());
        ofst.SetFinal(cur_ostate, final_weight);
        break;
      }
    }
  }
}

}  // namespace fst

#endif  // KALDI_FSTEXT_FSTEXT_UTILS_INL_H_
