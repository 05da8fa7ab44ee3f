// Word-level determinization of a lattice with fixed limits.
#ifndef SPEECH_ENGINE_SERVER_SRC_REPLIES_DETERMINIZE_H_
#define SPEECH_ENGINE_SERVER_SRC_REPLIES_DETERMINIZE_H_

#include <fst/fstlib.h>

#include <optional>

#include "lat/kaldi-lattice.h"

namespace speech_engine {

// One path per word sequence, with the best weight among the sequence's
// alignments and that alignment's transition ids (transition ids in, words
// out, on both sides). Nothing when determinization needs more than about
// 15 MB or an epsilon closure loops more than 500000 times; the library then
// writes its warning to standard error.
std::optional<kaldi::Lattice> Determinize(kaldi::Lattice lattice);

// Determinize for the inverse of a lattice (words in, transition ids out),
// taken as it is: writes the result to *result, or returns false, result
// untouched, where Determinize gives nothing.
bool DeterminizeInverted(const fst::Fst<kaldi::LatticeArc> &inverted,
                         fst::MutableFst<kaldi::LatticeArc> *result);

// The same, writing the compact lattice that DeterminizeInverted's result
// expands (fst::ConvertLattice with invert set gives that result back).
bool DeterminizeInverted(const fst::Fst<kaldi::LatticeArc> &inverted,
                         kaldi::CompactLattice *result);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_REPLIES_DETERMINIZE_H_
