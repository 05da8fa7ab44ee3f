// The reply's intermediate lattices in the lattice layer's flat form.
#ifndef SPEECH_ENGINE_SERVER_SRC_REPLIES_FLAT_LATTICE_H_
#define SPEECH_ENGINE_SERVER_SRC_REPLIES_FLAT_LATTICE_H_

#include "lat/flat-lattice.h"
#include "lat/kaldi-lattice.h"

namespace speech_engine {

// The lattice that fst::ConvertLattice(compact, &lattice, false) writes
// (words in, transition ids out): the same states, numbering, arcs in the
// same order and the same weights.
fst::FlatLattice ExpandToFlatLattice(const kaldi::CompactLattice &compact);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_REPLIES_FLAT_LATTICE_H_
