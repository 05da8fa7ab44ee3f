// One path of a lattice held as the arcs along it and the weight of its end,
// without the per-state storage of a lattice.
#ifndef SPEECH_ENGINE_SERVER_SRC_REPLIES_LATTICE_PATH_H_
#define SPEECH_ENGINE_SERVER_SRC_REPLIES_LATTICE_PATH_H_

#include <optional>
#include <vector>

#include "base/kaldi-types.h"
#include "lat/kaldi-lattice.h"

namespace speech_engine {

struct LatticePath {
  // In path order; arc k leads to state k + 1 of ToLattice().
  std::vector<kaldi::LatticeArc> arcs;
  kaldi::LatticeWeight final_weight;

  // The path as a linear lattice: start state 0, arc k from state k to
  // k + 1, the last state final.
  kaldi::Lattice ToLattice() const;

  // The arc weights multiplied from One in path order, then the final weight:
  // the weight GetLinearSymbolSequence reads from ToLattice().
  kaldi::LatticeWeight TotalWeight() const;

  // The non-zero output labels in path order.
  std::vector<kaldi::int32> Words() const;
};

// The path of a lattice that is one path from its start to a final state
// without arcs, every state on it; nothing for any other lattice.
std::optional<LatticePath> PathOfAllStates(const kaldi::Lattice &lattice);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_REPLIES_LATTICE_PATH_H_
