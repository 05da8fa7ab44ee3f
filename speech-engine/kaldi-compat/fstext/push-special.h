// Weight pushing that works on any FST, stochastic or not: it makes the FST
// as close to stochastic as it can by finding the top eigenvector of the
// weight matrix, with final weights counted as arcs back to the start.
#ifndef KALDI_FSTEXT_PUSH_SPECIAL_H_
#define KALDI_FSTEXT_PUSH_SPECIAL_H_

#include <fst/fstlib.h>

namespace fst {

// Reweights `fst` (an equivalent FST results) so that every state's arcs and
// final weight sum, within `delta` in log terms, to the same total. Runs at
// most 200 power iterations and warns if they do not converge.
void PushSpecial(VectorFst<StdArc> *fst, float delta);

}  // namespace fst

#endif  // KALDI_FSTEXT_PUSH_SPECIAL_H_
