#include "determinize.h"

#include "fstext/determinize-lattice.h"

namespace speech_engine {

namespace {

fst::DeterminizeLatticeOptions Limits() {
  fst::DeterminizeLatticeOptions options;
  options.delta = 1.0F / 1024;
  options.max_mem = 15000000;
  options.max_loop = 500000;
  return options;
}

}  // namespace

std::optional<kaldi::Lattice> Determinize(kaldi::Lattice lattice) {
  fst::Invert(&lattice);
  return DeterminizeInverted(lattice);
}

std::optional<kaldi::Lattice> DeterminizeInverted(const kaldi::Lattice &inverted) {
  kaldi::Lattice result;
  if (!fst::DeterminizeLattice<kaldi::LatticeWeight, kaldi::int32>(inverted, true, &result,
                                                                   Limits()))
    return std::nullopt;
  return result;
}

std::optional<kaldi::CompactLattice> DeterminizeInvertedToCompact(const kaldi::Lattice &inverted) {
  kaldi::CompactLattice result;
  if (!fst::DeterminizeLattice<kaldi::LatticeWeight, kaldi::int32>(inverted, &result, Limits()))
    return std::nullopt;
  return result;
}

}  // namespace speech_engine
