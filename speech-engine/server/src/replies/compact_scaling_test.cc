#include "compact_scaling.h"

#include <gtest/gtest.h>

#include <limits>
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
  kaldi::Lattice expanded;
  fst::ConvertLattice(compact, &expanded, true);
  fst::ScaleLattice(scale, &expanded);
  kaldi::CompactLattice result;
  fst::ConvertLattice(expanded, &result, true);
  return result;
}

// Random compact lattices, cyclic ones and unreachable states included, with
// epsilon arcs, empty strings and strings holding 0, final strings, and
// costs that are zeros of either sign, fractions or now and then infinite:
// the cases that decide which expanded states ConvertLattice merges and
// how their weights add up.
TEST(CompactScalingTest, GivesTheLatticeOfTheRouteThroughTheExpandedForm) {
  std::mt19937 random(20270103);
  auto uniform = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto cost = [&]() {
    switch (uniform(0, 9)) {
      case 0: return 0.0F;
      case 1: return -0.0F;
      case 2: return uniform(0, 5) == 0 ? std::numeric_limits<float>::infinity() : 1.0F;
      default: return std::uniform_real_distribution<float>(-9.0F, 9.0F)(random);
    }
  };
  auto string = [&](int max_length) {
    std::vector<kaldi::int32> labels(static_cast<size_t>(uniform(0, max_length)));
    for (kaldi::int32 &label : labels) label = uniform(0, 4);
    return labels;
  };
  const std::vector<std::vector<std::vector<double> > > scales = {
      fst::LatticeScale(1.0, 1.0), fst::LatticeScale(-1.0, 1.0), fst::LatticeScale(0.5, 1.0),
      {{0.3, -0.7}, {1.1, 0.2}}};
  for (int trial = 0; trial < 4000; trial++) {
    kaldi::CompactLattice compact;
    const int num_states = uniform(0, 7);
    for (int s = 0; s < num_states; s++) compact.AddState();
    if (num_states > 0) compact.SetStart(uniform(0, num_states - 1));
    const bool acyclic = trial % 2 == 0;
    for (int s = 0; s < num_states; s++) {
      if (uniform(0, 2) == 0)
        compact.SetFinal(s, kaldi::CompactLatticeWeight(kaldi::LatticeWeight(cost(), cost()),
                                                        string(2)));
      if (acyclic && s + 1 == num_states) continue;
      for (int k = uniform(0, 2); k > 0; k--) {
        const int label = uniform(0, 3) == 0 ? 0 : uniform(1, 3);
        const int next = acyclic ? uniform(s + 1, num_states - 1) : uniform(0, num_states - 1);
        compact.AddArc(s, kaldi::CompactLatticeArc(
                              label, label,
                              kaldi::CompactLatticeWeight(kaldi::LatticeWeight(cost(), cost()),
                                                          string(3)),
                              next));
      }
    }
    for (const std::vector<std::vector<double> > &scale : scales)
      ASSERT_EQ(BitText(ScaleAsExpanded(compact, scale)), BitText(ThroughExpansion(compact, scale)))
          << "trial " << trial << " from\n"
          << BitText(compact);
  }
}

}  // namespace
}  // namespace speech_engine
