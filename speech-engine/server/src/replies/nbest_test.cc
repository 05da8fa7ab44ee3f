#include "nbest.h"

#include <gtest/gtest.h>

#include <vector>

#include "fstext/fstext-utils.h"
#include "lattice_test_util.h"

namespace speech_engine {
namespace {

// n paths with word i + 1 on path i, costs in a shuffled order.
kaldi::Lattice PathsWithCosts(int n) {
  std::vector<std::vector<testing::PathArc> > paths;
  for (int i = 0; i < n; i++) {
    float cost = static_cast<float>((i * 7) % n);
    paths.push_back({{100 + i, i + 1, cost, 0.5F}, {200 + i, 0, 0.25F, cost}});
  }
  return testing::LatticeOfPaths(paths);
}

TEST(NbestTest, BestPathsFirstAsSeparateLinearLattices) {
  for (int n : {5, 40}) {
    std::vector<kaldi::Lattice> paths = Nbest(PathsWithCosts(n));
    ASSERT_EQ(paths.size(), static_cast<size_t>(std::min(n, 32))) << n;
    for (size_t k = 0; k < paths.size(); k++) {
      std::vector<kaldi::int32> ilabels, olabels;
      kaldi::LatticeWeight w;
      ASSERT_TRUE(fst::GetLinearSymbolSequence(paths[k], &ilabels, &olabels, &w));
      // The k-th best has cost k on both sides; find its path by its word.
      ASSERT_EQ(olabels.size(), 1u);
      int i = olabels[0] - 1;
      EXPECT_EQ((i * 7) % n, static_cast<int>(k));
      EXPECT_EQ(ilabels, (std::vector<kaldi::int32>{100 + i, 200 + i}));
      EXPECT_EQ(w, kaldi::LatticeWeight(k + 0.25F, k + 0.5F));
    }
  }
  EXPECT_TRUE(Nbest(kaldi::Lattice()).empty());
}

}  // namespace
}  // namespace speech_engine
