// Operations on whole lattices.
#ifndef KALDI_LAT_LATTICE_FUNCTIONS_H_
#define KALDI_LAT_LATTICE_FUNCTIONS_H_

#include "base/kaldi-common.h"
#include "fstext/deterministic-fst.h"
#include "lat/kaldi-lattice.h"

namespace kaldi {

// Composes a compact lattice (which must have a start state) with a
// deterministic on-demand FST over its words: each word arc asks det_fst for
// the arc of its word from the current det_fst state and gains that arc's
// weight on its graph cost; an arc whose word has none is dropped. Epsilon
// arcs leave the det_fst state as it is. Final weights gain det_fst's final
// weight likewise. Acoustic costs, transition-id strings and input labels are
// kept; the output labels are those of det_fst's arcs. The result is
// connected, and has no states when no path survives.
void ComposeCompactLatticeDeterministic(const CompactLattice &clat,
                                        fst::DeterministicOnDemandFst<fst::StdArc> *det_fst,
                                        CompactLattice *composed_clat);

}  // namespace kaldi

#endif  // KALDI_LAT_LATTICE_FUNCTIONS_H_
