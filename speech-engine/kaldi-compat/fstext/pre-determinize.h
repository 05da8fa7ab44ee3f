// Self-loops that keep disambiguation symbols alive through determinization.
#ifndef KALDI_FSTEXT_PRE_DETERMINIZE_H_
#define KALDI_FSTEXT_PRE_DETERMINIZE_H_

#include <fst/fstlib.h>

#include <cassert>
#include <set>
#include <vector>

namespace fst {

// Adds the loops isyms[k]:osyms[k]/One, in list order after the existing
// arcs, to every state that is final or has an arc with a non-epsilon output
// label. REQUIRES (asserted): lists of equal length with distinct positive
// symbols that no arc carries yet on the matching side.
template <class Arc>
void AddSelfLoops(MutableFst<Arc> *fst, std::vector<typename Arc::Label> &isyms,
                  std::vector<typename Arc::Label> &osyms) {
  typedef typename Arc::Label Label;
  typedef typename Arc::StateId StateId;
  assert(isyms.size() == osyms.size());
  if (isyms.empty()) return;
  std::set<Label> isym_set(isyms.begin(), isyms.end()), osym_set(osyms.begin(), osyms.end());
  assert(isym_set.size() == isyms.size() && osym_set.size() == osyms.size());
  assert(*isym_set.begin() > 0 && *osym_set.begin() > 0);
  StateId num_states = fst->NumStates();
  std::vector<bool> needs_loops(num_states, false);
  for (StateId s = 0; s < num_states; s++) {
    if (fst->Final(s) != Arc::Weight::Zero()) needs_loops[s] = true;
    for (ArcIterator<MutableFst<Arc>> aiter(*fst, s); !aiter.Done(); aiter.Next()) {
      const Arc &arc = aiter.Value();
      assert(isym_set.count(arc.ilabel) == 0 && osym_set.count(arc.olabel) == 0);
      if (arc.olabel != 0) needs_loops[s] = true;
    }
  }
  for (StateId s = 0; s < num_states; s++) {
    if (!needs_loops[s]) continue;
    for (size_t k = 0; k < isyms.size(); k++)
      fst->AddArc(s, Arc(isyms[k], osyms[k], Arc::Weight::One(), s));
  }
}

}  // namespace fst

#endif  // KALDI_FSTEXT_PRE_DETERMINIZE_H_
