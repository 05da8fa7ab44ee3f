// Determinization of lattice-weight FSTs on their input labels, exact (no
// pruning): one path per input-label sequence, carrying the best weight of
// the input paths with that sequence and the output labels of the best one.
#ifndef KALDI_FSTEXT_DETERMINIZE_LATTICE_H_
#define KALDI_FSTEXT_DETERMINIZE_LATTICE_H_

#include <fst/fstlib.h>

#include "fstext/lattice-weight.h"

namespace fst {

struct DeterminizeLatticeOptions {
  float delta = kDelta;  // tolerance when comparing subset weights
  int max_mem = -1;      // approximate memory limit in bytes; -1: none
  int max_loop = -1;     // limit on iterations of one epsilon closure; -1: none
};

// Determinizes ifst on its input labels into a compact lattice whose strings
// are ifst's output labels; the result is an epsilon-free acceptor. Works for
// any acyclic input. Returns false, with a warning and ofst unchanged, when
// the memory limit is exceeded, an epsilon closure loops more than
// max_loop times, or memory runs out. debug_ptr is not used.
template <class Weight, class IntType>
bool DeterminizeLattice(const Fst<ArcTpl<Weight> > &ifst,
                        MutableFst<ArcTpl<CompactLatticeWeightTpl<Weight, IntType> > > *ofst,
                        DeterminizeLatticeOptions opts = DeterminizeLatticeOptions(),
                        bool *debug_ptr = nullptr);

// The same written as ConvertLattice(compact, ofst, invert) would write the
// compact result: each string a chain of arcs, on the output side, or on the
// input side when invert is set.
template <class Weight, class IntType>
bool DeterminizeLattice(const Fst<ArcTpl<Weight> > &ifst, bool invert,
                        MutableFst<ArcTpl<Weight> > *ofst,
                        DeterminizeLatticeOptions opts = DeterminizeLatticeOptions());

}  // namespace fst

#include "fstext/determinize-lattice-inl.h"

#endif  // KALDI_FSTEXT_DETERMINIZE_LATTICE_H_
