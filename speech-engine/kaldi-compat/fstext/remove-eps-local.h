// Local epsilon removal: merges an arc with the arcs after it where that
// cannot add arcs or states.
#ifndef KALDI_FSTEXT_REMOVE_EPS_LOCAL_H_
#define KALDI_FSTEXT_REMOVE_EPS_LOCAL_H_

#include <fst/fstlib.h>

namespace fst {

// Removes some, not necessarily all, epsilons from `fst`. The result is
// equivalent, never has more arcs or states, and is trimmed; the order of
// the remaining states is kept.
void RemoveEpsLocal(MutableFst<StdArc> *fst);

}  // namespace fst

#endif  // KALDI_FSTEXT_REMOVE_EPS_LOCAL_H_
