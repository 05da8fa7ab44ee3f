#include "rescorer.h"

#include <gtest/gtest.h>

#include <vector>

#include "lattice_test_util.h"
#include "nbest.h"

namespace speech_engine {
namespace {

using testing::ArpaScorer;
using testing::kBos;
using testing::kEos;
using testing::kFirstHintWordId;
using testing::kHello;
using testing::kHintCost;
using testing::kHintLabel;
using testing::kWorld;
using testing::LatticeOfPaths;
using testing::PathsByWords;

class RescorerTest : public ::testing::Test {
 protected:
  kaldi::ConstArpaLm lm = testing::TestLm();
  Rescorer rescorer{lm, kFirstHintWordId, kHintLabel, kHintCost};
  ArpaScorer scorer{testing::TestArpa()};
};

TEST_F(RescorerTest, AddsOrRemovesTheModelsCostOfEachWordSequence) {
  // Words split over several arcs and epsilon arcs between them; hint words
  // 7 and 8 are scored as #nonterm:hint plus the hint cost.
  const std::vector<std::vector<int> > sentences = {
      {kHello, kWorld},
      {kHello},
      {kWorld, kHello, kWorld},
      {kFirstHintWordId, kWorld},
      {kHello, kFirstHintWordId + 1},
      {kHello, kFirstHintWordId, kFirstHintWordId + 1}};
  std::vector<std::vector<testing::PathArc> > paths;
  for (size_t i = 0; i < sentences.size(); i++) {
    std::vector<testing::PathArc> path;
    for (int w : sentences[i]) {
      path.push_back({10 + w, 0, 0.25F, 1.0F});
      path.push_back({20 + w, w, 1.5F + i, 2.0F});
    }
    path.push_back({30, 0, 0.5F, 0.5F});
    paths.push_back(path);
  }
  kaldi::Lattice lattice = LatticeOfPaths(paths);
  std::map<std::vector<int>, testing::PathInfo> before = PathsByWords(lattice);

  for (float scale : {1.0F, -1.0F}) {
    std::optional<kaldi::Lattice> rescored = rescorer.ScaleLanguageModelScore(lattice, scale);
    ASSERT_TRUE(rescored.has_value());
    std::map<std::vector<int>, testing::PathInfo> after = PathsByWords(*rescored);
    ASSERT_EQ(after.size(), sentences.size());
    for (const std::vector<int> &words : sentences) {
      std::vector<int> scored_as = words;
      int hints = 0;
      for (int &w : scored_as)
        if (w >= kFirstHintWordId) {
          w = kHintLabel;
          hints++;
        }
      double lm_cost = scorer.SentenceCost(scored_as, kBos, kEos) + hints * kHintCost;
      ASSERT_EQ(after.count(words), 1u);  // hint words keep their own ids
      const testing::PathInfo &was = before[words], &now = after[words];
      EXPECT_NEAR(now.weight.Value1(), was.weight.Value1() + scale * lm_cost, 1e-4);
      EXPECT_EQ(now.weight.Value2(), was.weight.Value2());
      EXPECT_EQ(now.tids, was.tids);
    }
  }
}

TEST_F(RescorerTest, ScaleZeroReturnsTheLatticeUntouched) {
  // Two alignments of one word sequence would be merged by determinization.
  kaldi::Lattice lattice =
      LatticeOfPaths({{{1, kHello, 1, 1}}, {{2, kHello, 2, 2}}, {{3, testing::kBig, 0, 0}}});
  std::optional<kaldi::Lattice> same = rescorer.ScaleLanguageModelScore(lattice, 0.0F);
  ASSERT_TRUE(same.has_value());
  EXPECT_TRUE(fst::Equal(*same, lattice, 0.0F));
}

TEST_F(RescorerTest, KeepsOneAlignmentPerWordSequenceChosenUnderTheScaledCosts) {
  // Alignment A: graph 1, acoustic 3; alignment B: graph 3, acoustic 2.
  // Adding the model (+1) keeps A (total 4 against 5); removing it (-1)
  // chooses by -graph + acoustic and keeps B (-1 against 2).
  kaldi::Lattice lattice = LatticeOfPaths({{{1, kHello, 1, 3}}, {{2, kHello, 3, 2}}});
  std::optional<kaldi::Lattice> added = rescorer.ScaleLanguageModelScore(lattice, 1.0F);
  std::optional<kaldi::Lattice> removed = rescorer.ScaleLanguageModelScore(lattice, -1.0F);
  ASSERT_TRUE(added && removed);
  EXPECT_EQ(testing::NumPaths(*added), 1);
  EXPECT_EQ(testing::NumPaths(*removed), 1);
  EXPECT_EQ(PathsByWords(*added)[{kHello}].tids, std::vector<int>{1});
  EXPECT_EQ(PathsByWords(*removed)[{kHello}].tids, std::vector<int>{2});
}

TEST_F(RescorerTest, PathsThroughUnscorableWordsAreDropped) {
  kaldi::Lattice lattice =
      LatticeOfPaths({{{1, kHello, 1, 1}, {2, testing::kBig, 1, 1}}, {{3, kWorld, 1, 1}}});
  std::optional<kaldi::Lattice> rescored = rescorer.ScaleLanguageModelScore(lattice, 1.0F);
  ASSERT_TRUE(rescored.has_value());
  EXPECT_EQ(PathsByWords(*rescored).size(), 1u);
  EXPECT_EQ(PathsByWords(*rescored).count({kWorld}), 1u);

  // No survivor: an empty lattice, not an absent one, and no best paths.
  kaldi::Lattice hopeless = LatticeOfPaths({{{2, testing::kBig, 1, 1}}});
  std::optional<kaldi::Lattice> empty = rescorer.ScaleLanguageModelScore(hopeless, 1.0F);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->NumStates(), 0);
  EXPECT_TRUE(Nbest(*empty).empty());
  // Nor does a lattice without states break anything.
  EXPECT_EQ(rescorer.ScaleLanguageModelScore(kaldi::Lattice(), -1.0F)->NumStates(), 0);
}

TEST_F(RescorerTest, DeterminizationBeyondItsLoopLimitGivesNothing) {
  // An epsilon cycle of graph cost 1 turns negative when the model is taken
  // out (costs divided by -1), so its closure never settles.
  kaldi::Lattice lattice = LatticeOfPaths({{{1, kHello, 1, 1}}});
  int end = lattice.AddState();
  lattice.AddArc(0, kaldi::LatticeArc(0, 0, kaldi::LatticeWeight(1, 0), end));
  lattice.AddArc(end, kaldi::LatticeArc(0, 0, kaldi::LatticeWeight(0, 0), 0));
  EXPECT_FALSE(rescorer.ScaleLanguageModelScore(lattice, -1.0F).has_value());
  EXPECT_TRUE(rescorer.ScaleLanguageModelScore(lattice, 1.0F).has_value());
}

}  // namespace
}  // namespace speech_engine
