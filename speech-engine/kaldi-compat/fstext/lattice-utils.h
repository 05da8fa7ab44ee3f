// Conversions between lattices (transition ids and words on separate arcs)
// and compact lattices (word arcs carrying their transition-id strings), and
// the scaling of lattice costs.
#ifndef KALDI_FSTEXT_LATTICE_UTILS_H_
#define KALDI_FSTEXT_LATTICE_UTILS_H_

#include <fst/fstlib.h>

#include <vector>

#include "fstext/lattice-weight.h"

namespace fst {

// Builds the compact form of a lattice. With invert set, the input labels
// become the strings and the output labels the compact labels; without it the
// roles swap. Chains of states with one arc in and one label-free arc out are
// merged into one compact arc; the result is topologically sorted when
// acyclic.
template <class Weight, class Int>
void ConvertLattice(const ExpandedFst<ArcTpl<Weight> > &ifst,
                    MutableFst<ArcTpl<CompactLatticeWeightTpl<Weight, Int> > > *ofst,
                    bool invert = true);

// Expands a compact lattice: each string becomes a chain of arcs, the label on
// the first one. With invert set, strings go to the input side.
template <class Weight, class Int>
void ConvertLattice(const ExpandedFst<ArcTpl<CompactLatticeWeightTpl<Weight, Int> > > &ifst,
                    MutableFst<ArcTpl<Weight> > *ofst, bool invert = true);

// 2x2 scale matrices for ScaleLattice.
inline std::vector<std::vector<double> > LatticeScale(double lmwt, double acwt) {
  return {{lmwt, 0.0}, {0.0, acwt}};
}
inline std::vector<std::vector<double> > AcousticLatticeScale(double acwt) {
  return LatticeScale(1.0, acwt);
}

// Multiplies every arc weight and non-Zero final weight by the matrix
// (ScaleTupleWeight); the identity leaves the FST untouched.
template <class Weight, class ScaleFloat>
void ScaleLattice(const std::vector<std::vector<ScaleFloat> > &scale,
                  MutableFst<ArcTpl<Weight> > *fst);

}  // namespace fst

#include "fstext/lattice-utils-inl.h"

#endif  // KALDI_FSTEXT_LATTICE_UTILS_H_
