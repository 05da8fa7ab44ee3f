/*
 * Runs fst::DeterminizeLattice under one set of limits for both output forms.
 */
#include "determinize.h"

#include "fstext/determinize-lattice.h"

namespace speech_engine {

namespace {

fst::DeterminizeLatticeOptions Limits() {
  fst::DeterminizeLatticeOptions options;
  // Weights closer than delta count as equal when determinization compares subsets of states.
  options.delta = 1.0F / 1024;
  options.max_mem = 15000000;
  options.max_loop = 500000;
  return options;
}

}  // namespace

std::optional<kaldi::Lattice> Determinize(kaldi::Lattice lattice) {
  // Determinization works on input labels, so the words have to be moved to that side first. The
  // lattice was taken by value, so the caller's stays as it was.
  fst::Invert(&lattice);
  kaldi::Lattice result;
  if (!DeterminizeInverted(lattice, &result)) return std::nullopt;
  return result;
}

bool DeterminizeInverted(const fst::Fst<kaldi::LatticeArc> &inverted,
                         fst::MutableFst<kaldi::LatticeArc> *result) {
  return fst::DeterminizeLattice<kaldi::LatticeWeight, kaldi::int32>(inverted, true, result,
                                                                     Limits());
}

bool DeterminizeInverted(const fst::Fst<kaldi::LatticeArc> &inverted,
                         kaldi::CompactLattice *result) {
  return fst::DeterminizeLattice<kaldi::LatticeWeight, kaldi::int32>(inverted, result, Limits());
}

}  // namespace speech_engine
