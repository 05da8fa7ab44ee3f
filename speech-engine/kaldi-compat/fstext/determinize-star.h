// Determinization with epsilon removal for functional transducers: the
// output is input-deterministic and has no input epsilons except on chains
// that spell out leftover output labels.
#ifndef KALDI_FSTEXT_DETERMINIZE_STAR_H_
#define KALDI_FSTEXT_DETERMINIZE_STAR_H_

#include <fst/fstlib.h>

namespace fst {

// Determinizes `ifst` into `ofst` (which is cleared first), removing input
// epsilons. Output labels are delayed until they are common to every path
// with the same input, and weights are pushed the same way; two subsets are
// the same output state when their weights agree within `delta`. Raises
// "FST was not functional -> not determinizable" when one input string has
// two output strings, and "Determinization aborted since passed <n> states"
// when max_states > 0 is exceeded. `debug_ptr` and `allow_partial` are kept
// for the library's signature; determinization is never partial. Returns
// true.
template <class Arc>
bool DeterminizeStar(const Fst<Arc> &ifst, MutableFst<Arc> *ofst, float delta = kDelta,
                     bool *debug_ptr = nullptr, int max_states = -1, bool allow_partial = false);

// DeterminizeStar carried out in the log semiring: sorts `fst` by input
// label, determinizes a log copy and writes the result back into `fst`.
void DeterminizeStarInLog(VectorFst<StdArc> *fst, float delta = kDelta, bool *debug_ptr = nullptr,
                          int max_states = -1);

}  // namespace fst

#include "fstext/determinize-star-inl.h"

#endif  // KALDI_FSTEXT_DETERMINIZE_STAR_H_
