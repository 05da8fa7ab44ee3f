// Scaling a compact lattice the way its expanded form would be scaled.
#ifndef SPEECH_ENGINE_SERVER_SRC_REPLIES_COMPACT_SCALING_H_
#define SPEECH_ENGINE_SERVER_SRC_REPLIES_COMPACT_SCALING_H_

#include <vector>

#include "lat/kaldi-lattice.h"

namespace speech_engine {

// The compact lattice that fst::ConvertLattice(lattice, &result, true) gives
// for the lattice fst::ConvertLattice(compact, &lattice, true) expands to,
// scaled by fst::ScaleLattice(scale): the same states, numbering, arcs and
// floats, signs of zeros included, without building the expanded lattice.
kaldi::CompactLattice ScaleAsExpanded(const kaldi::CompactLattice &compact,
                                      const std::vector<std::vector<double> > &scale);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_REPLIES_COMPACT_SCALING_H_
