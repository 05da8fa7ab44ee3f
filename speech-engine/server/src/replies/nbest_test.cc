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
    std::vector<LatticePath> paths = Nbest(PathsWithCosts(n));
    ASSERT_EQ(paths.size(), static_cast<size_t>(std::min(n, 32))) << n;
    for (size_t k = 0; k < paths.size(); k++) {
      std::vector<kaldi::int32> ilabels, olabels;
      kaldi::LatticeWeight w;
      ASSERT_TRUE(fst::GetLinearSymbolSequence(paths[k].ToLattice(), &ilabels, &olabels, &w));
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

// The paths, their lattices, words and weights are exactly those of the
// shortest-path lattice split into linear lattices, here for paths that
// share states, an empty path (the start state final) and costs of full
// float precision.
TEST(NbestTest, SameAsTheShortestPathLatticeSplitIntoPaths) {
  kaldi::Lattice lattice =
      testing::LatticeOfPaths({{{1, 5, 0.1F, 2.7F}, {2, 0, 1.3F, -0.2F}, {3, 6, 0.3F, 0.9F}},
                               {{4, 6, 1.7F, 0.3F}},
                               {{5, 0, 0.7F, 0.11F}, {6, 5, 0.6F, 1.9F}}});
  const kaldi::Lattice::StateId shared = lattice.AddState();
  lattice.AddArc(0, kaldi::LatticeArc(7, 5, kaldi::LatticeWeight(0.37F, 0.21F), shared));
  lattice.AddArc(shared, kaldi::LatticeArc(8, 0, kaldi::LatticeWeight(0.5F, 0.5F), 2));
  lattice.AddArc(shared, kaldi::LatticeArc(9, 7, kaldi::LatticeWeight(0.25F, 1.5F), 4));
  lattice.SetFinal(0, kaldi::LatticeWeight(3.3F, 1.1F));

  kaldi::Lattice shortest;
  fst::ShortestPath(lattice, &shortest, 32, false, false, kaldi::LatticeWeight::Zero(),
                    fst::kNoStateId, 1e-6F);
  std::vector<kaldi::Lattice> want;
  fst::ConvertNbestToVector(shortest, &want);
  std::vector<LatticePath> got = Nbest(lattice);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_GT(got.size(), 4u);
  for (size_t k = 0; k < got.size(); k++) {
    EXPECT_TRUE(fst::Equal(got[k].ToLattice(), want[k], 0.0F)) << k;
    std::vector<kaldi::int32> olabels;
    kaldi::LatticeWeight w;
    ASSERT_TRUE((fst::GetLinearSymbolSequence<kaldi::LatticeArc, kaldi::int32>(want[k], nullptr,
                                                                               &olabels, &w)));
    EXPECT_EQ(got[k].Words(), olabels) << k;
    EXPECT_EQ(got[k].TotalWeight(), w) << k;
  }
}

}  // namespace
}  // namespace speech_engine
