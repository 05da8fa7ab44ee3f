/*
 * Compares ScaleAsExpanded with the longer route of expanding, scaling and converting back, on
 * random compact lattices. Both results are turned into text by BitText, so one string comparison
 * covers a whole lattice.
 */
#include "compact_scaling.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fstext/lattice-utils.h"
#include "lattice_test_util.h"

namespace speech_engine {
namespace {

using testing::BitText;

// The route ScaleAsExpanded stands for.
kaldi::CompactLattice ThroughExpansion(const kaldi::CompactLattice &compact,
                                       const std::vector<std::vector<double> > &scale) {
  // The invert flag must be the same in both conversions: the first puts words on the output side,
  // and the second expects them there.
  kaldi::Lattice expanded;
  fst::ConvertLattice(compact, &expanded, true);
  fst::ScaleLattice(scale, &expanded);
  kaldi::CompactLattice result;
  fst::ConvertLattice(expanded, &result, true);
  return result;
}

// Random compact lattices (see RandomCompactLattice): the cases that decide
// which expanded states ConvertLattice merges and how their weights add up.
TEST(CompactScalingTest, GivesTheLatticeOfTheRouteThroughTheExpandedForm) {
  // One generator serves the whole loop, so the lattice of a reported trial depends on the draws
  // of the trials before it.
  std::mt19937 random(20270103);
  // The first scale is the identity, so a mismatch there comes from expanding and merging, not
  // from scaling. The last has off-diagonal entries, so each scaled cost mixes both original
  // costs.
  const std::vector<std::vector<std::vector<double> > > scales = {fst::LatticeScale(1.0, 1.0),
                                                                  fst::LatticeScale(-1.0, 1.0),
                                                                  fst::LatticeScale(0.5, 1.0),
                                                                  {{0.3, -0.7}, {1.1, 0.2}}};
  for (int trial = 0; trial < 4000; trial++) {
    const kaldi::CompactLattice compact = testing::RandomCompactLattice(&random, trial % 2 == 0);
    for (const std::vector<std::vector<double> > &scale : scales)
      ASSERT_EQ(BitText(ScaleAsExpanded(compact, scale)), BitText(ThroughExpansion(compact, scale)))
          << "trial " << trial << " from\n"
          << BitText(compact);
  }
}

}  // namespace
}  // namespace speech_engine
