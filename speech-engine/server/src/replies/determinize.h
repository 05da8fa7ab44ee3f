// Word-level determinization of a lattice with fixed limits.
#ifndef SPEECH_ENGINE_SERVER_SRC_REPLIES_DETERMINIZE_H_
#define SPEECH_ENGINE_SERVER_SRC_REPLIES_DETERMINIZE_H_

#include <optional>

#include "lat/kaldi-lattice.h"

namespace speech_engine {

// One path per word sequence, with the best weight among the sequence's
// alignments and that alignment's transition ids (transition ids in, words
// out, on both sides). Nothing when determinization needs more than about
// 15 MB or an epsilon closure loops more than 500000 times; the library then
// writes its warning to standard error.
std::optional<kaldi::Lattice> Determinize(kaldi::Lattice lattice);

// Determinize(lattice) for the inverse of lattice (words in, transition ids
// out), which it takes as it is.
std::optional<kaldi::Lattice> DeterminizeInverted(const kaldi::Lattice &inverted);

// The compact lattice that DeterminizeInverted(inverted) expands
// (fst::ConvertLattice with invert set gives it back).
std::optional<kaldi::CompactLattice> DeterminizeInvertedToCompact(const kaldi::Lattice &inverted);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_REPLIES_DETERMINIZE_H_
