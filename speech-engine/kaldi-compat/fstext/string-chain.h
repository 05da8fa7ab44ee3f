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
template <class Arc, class String>
typename Arc::StateId AddStringChain(MutableFst<Arc> *fst, typename Arc::StateId from,
                                     typename Arc::Label label, const String &string,
                                     const typename Arc::Weight &weight, typename Arc::StateId to,
                                     bool invert = false) {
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
