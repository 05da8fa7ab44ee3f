// Lattice types: arcs with transition ids (input) and words (output), and
// word acceptors whose weights carry the transition-id strings.
#ifndef KALDI_LAT_KALDI_LATTICE_H_
#define KALDI_LAT_KALDI_LATTICE_H_

#include <fst/fstlib.h>

#include "base/kaldi-common.h"
#include "fstext/lattice-utils.h"
#include "fstext/lattice-weight.h"

namespace kaldi {

typedef fst::LatticeWeightTpl<BaseFloat> LatticeWeight;
typedef fst::CompactLatticeWeightTpl<LatticeWeight, int32> CompactLatticeWeight;

typedef fst::ArcTpl<LatticeWeight> LatticeArc;
typedef fst::ArcTpl<CompactLatticeWeight> CompactLatticeArc;

typedef fst::VectorFst<LatticeArc> Lattice;
typedef fst::VectorFst<CompactLatticeArc> CompactLattice;

}  // namespace kaldi

#endif  // KALDI_LAT_KALDI_LATTICE_H_
