#include "determinize.h"

#include "fstext/determinize-lattice.h"

namespace speech_engine {

std::optional<kaldi::Lattice> Determinize(kaldi::Lattice lattice) {
  fst::Invert(&lattice);
  fst::DeterminizeLatticeOptions options;
  options.delta = 1.0F / 1024;
  options.max_mem = 15000000;
  options.max_loop = 500000;
  kaldi::Lattice result;
  if (!fst::DeterminizeLattice<kaldi::LatticeWeight, kaldi::int32>(lattice, true, &result, options))
    return std::nullopt;
  return result;
}

}  // namespace speech_engine
