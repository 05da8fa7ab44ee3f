// Spelling a string of labels as a chain of arcs, the way lattices with
// strings in their weights are expanded into plain FSTs.
#ifndef KALDI_FSTEXT_STRING_CHAIN_H_
#define KALDI_FSTEXT_STRING_CHAIN_H_

#include <fst/fstlib.h>

#include <utility>

namespace fst {

// Adds arcs from state from that spell string (not empty) on the output side:
// the first arc carries label on the input side and weight, the others
// epsilon and One; the last one reaches to, or a new state when to is
// kNoStateId. With invert set the two sides swap. Returns the last state.
// F is a MutableFst or has its AddState and AddArc.
template <class F, class String>
typename F::Arc::StateId AddStringChain(F *fst, typename F::Arc::StateId from,
                                        typename F::Arc::Label label, const String &string,
                                        const typename F::Arc::Weight &weight,
                                        typename F::Arc::StateId to, bool invert = false) {
  typedef typename F::Arc Arc;
  typedef typename Arc::StateId StateId;
  StateId current = from;
  for (size_t k = 0; k < string.size(); k++) {
    StateId next = k + 1 == string.size() && to != kNoStateId ? to : fst->AddState();
    typename Arc::Label in = k == 0 ? label : 0, out = string[k];
    if (invert) std::swap(in, out);
    fst->AddArc(current, Arc(in, out, k == 0 ? weight : Arc::Weight::One(), next));
    current = next;
  }
  return current;
}

}  // namespace fst

#endif  // KALDI_FSTEXT_STRING_CHAIN_H_
