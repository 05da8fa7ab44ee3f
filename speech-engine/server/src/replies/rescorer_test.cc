#include "rescorer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "fstext/fstext-utils.h"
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
  EXPECT_FALSE(rescorer.ReplaceLanguageModel(lattice, rescorer).has_value());
}

// Random acyclic lattices with words split over arcs, epsilon arcs, hint
// words, words the model cannot score, several alignments of one word
// sequence, and costs that are zeros of either sign: the replacement gives
// the lattice of the two steps it stands for, bit for bit.
TEST_F(RescorerTest, ReplaceLanguageModelIsTheTwoStepsRoute) {
  const Rescorer replacement{lm, kFirstHintWordId, kHintLabel, 2.5F};
  std::mt19937 random(20270103);
  auto uniform = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto cost = [&]() {
    switch (uniform(0, 9)) {
      case 0: return 0.0F;
      case 1: return -0.0F;
      default: return std::uniform_real_distribution<float>(-4.0F, 12.0F)(random);
    }
  };
  const kaldi::int32 words[] = {
      0, 0, 0, kHello, kWorld, kFirstHintWordId, kFirstHintWordId + 1, testing::kBig};
  for (int trial = 0; trial < 1500; trial++) {
    kaldi::Lattice lattice;
    const int num_states = uniform(1, 9);
    for (int s = 0; s < num_states; s++) lattice.AddState();
    lattice.SetStart(0);
    for (int s = 0; s < num_states; s++) {
      if (s + 1 == num_states || uniform(0, 3) == 0)
        lattice.SetFinal(s, kaldi::LatticeWeight(cost(), cost()));
      if (s + 1 == num_states) continue;
      for (int k = uniform(1, 3); k > 0; k--)
        lattice.AddArc(s, kaldi::LatticeArc(uniform(0, 4), words[uniform(0, trial % 8 ? 6 : 7)],
                                            kaldi::LatticeWeight(cost(), cost()),
                                            uniform(s + 1, num_states - 1)));
    }
    std::optional<kaldi::Lattice> want = rescorer.ScaleLanguageModelScore(lattice, -1.0F);
    if (want) want = replacement.ScaleLanguageModelScore(*want, 1.0F);
    const std::optional<PooledLattice> got = rescorer.ReplaceLanguageModel(lattice, replacement);
    ASSERT_EQ(got.has_value(), want.has_value()) << "trial " << trial;
    if (!got) continue;
    ASSERT_EQ(testing::BitText(*got), testing::BitText(*want)) << "trial " << trial << " from\n"
                                                               << testing::BitText(lattice);
  }
}

// The weight read from the lattice route that WeightWithoutLanguageModel
// stands for.
std::optional<kaldi::LatticeWeight> WeightThroughLattices(const Rescorer &rescorer,
                                                          const kaldi::Lattice &path) {
  std::optional<kaldi::Lattice> without = rescorer.ScaleLanguageModelScore(path, -1.0F);
  kaldi::LatticeWeight weight;
  if (!without || !fst::GetLinearSymbolSequence<kaldi::LatticeArc, kaldi::int32>(*without, nullptr,
                                                                                 nullptr, &weight))
    return std::nullopt;
  return weight;
}

// Equal numbers, zeros of either sign alike and NaN like NaN.
bool SameNumber(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void ExpectSameWeight(const std::optional<kaldi::LatticeWeight> &got,
                      const std::optional<kaldi::LatticeWeight> &want, const kaldi::Lattice &path) {
  std::ostringstream text;
  for (kaldi::Lattice::StateId s = 0; s < path.NumStates(); s++) {
    for (fst::ArcIterator<kaldi::Lattice> arc(path, s); !arc.Done(); arc.Next())
      text << s << " " << arc.Value().nextstate << " " << arc.Value().ilabel << " "
           << arc.Value().olabel << " " << arc.Value().weight << "\n";
    if (path.Final(s) != kaldi::LatticeWeight::Zero()) text << s << " " << path.Final(s) << "\n";
  }
  ASSERT_EQ(got.has_value(), want.has_value()) << text.str();
  if (!got) return;
  EXPECT_TRUE(SameNumber(got->Value1(), want->Value1()) &&
              SameNumber(got->Value2(), want->Value2()))
      << *got << " against " << *want << " for\n"
      << text.str();
}

// Random paths of words the model scores, hint words, words it cannot
// score and epsilons, with costs of full float precision, zeros of both
// signs and now and then an infinite one. In groups, as the paths of one
// reply, they share the model's lookups and give the same weights.
TEST_F(RescorerTest, WeightWithoutLanguageModelIsTheLatticeRoutesWeight) {
  std::mt19937 random(20270103);
  const kaldi::int32 words[] = {
      0, 0, 0, kHello, kWorld, kFirstHintWordId, kFirstHintWordId + 1, testing::kBig};
  auto cost = [&random]() {
    switch (std::uniform_int_distribution<int>(0, 19)(random)) {
      case 0: return 0.0F;
      case 1: return -0.0F;
      case 2: return std::numeric_limits<float>::infinity();
      default: return std::uniform_real_distribution<float>(-30.0F, 30.0F)(random);
    }
  };
  std::vector<LatticePath> group;
  std::vector<std::optional<kaldi::LatticeWeight> > group_wants;
  std::vector<kaldi::Lattice> group_lattices;
  for (int trial = 0; trial < 3000; trial++) {
    kaldi::Lattice path;
    kaldi::Lattice::StateId state = path.AddState();
    path.SetStart(state);
    const int num_arcs = std::uniform_int_distribution<int>(0, 14)(random);
    for (int k = 0; k < num_arcs; k++) {
      const kaldi::Lattice::StateId next = path.AddState();
      const kaldi::int32 tid = std::uniform_int_distribution<int>(0, 4)(random);
      const kaldi::int32 word =
          words[std::uniform_int_distribution<int>(0, trial % 10 == 0 ? 7 : 6)(random)];
      path.AddArc(state, kaldi::LatticeArc(tid, word, kaldi::LatticeWeight(cost(), cost()), next));
      state = next;
    }
    path.SetFinal(state, kaldi::LatticeWeight(cost(), cost()));
    const std::optional<kaldi::LatticeWeight> want = WeightThroughLattices(rescorer, path);
    ExpectSameWeight(rescorer.WeightWithoutLanguageModel(path), want, path);
    LatticePath arcs;
    for (kaldi::Lattice::StateId s = 0; s + 1 < path.NumStates(); s++)
      arcs.arcs.push_back(fst::ArcIterator<kaldi::Lattice>(path, s).Value());
    arcs.final_weight = path.Final(path.NumStates() - 1);
    ExpectSameWeight(rescorer.WeightWithoutLanguageModel(arcs), want, path);

    group.push_back(arcs);
    group_wants.push_back(want);
    group_lattices.push_back(path);
    if (group.size() < 32) continue;
    const std::vector<std::optional<kaldi::LatticeWeight> > got =
        rescorer.WeightsWithoutLanguageModel(group);
    size_t expected_size = 0;
    while (expected_size < group.size() && group_wants[expected_size++]) {
    }
    ASSERT_EQ(got.size(), expected_size) << "trial " << trial;
    for (size_t k = 0; k < got.size(); k++)
      ExpectSameWeight(got[k], group_wants[k], group_lattices[k]);
    group.clear();
    group_wants.clear();
    group_lattices.clear();
  }
}

// Lattices that are not one path of all their states take the lattice route.
TEST_F(RescorerTest, WeightWithoutLanguageModelOfOtherLattices) {
  kaldi::Lattice two_paths =
      LatticeOfPaths({{{1, kHello, 1, 3}, {2, 0, 0.5F, 1}}, {{2, kWorld, 3, 2}}});
  // A state off the path with an arc into it, which changes how the lattice
  // route groups the path's arcs.
  kaldi::Lattice side_entry = LatticeOfPaths(
      {{{1, kHello, 1.1F, 3}, {2, 0, 0.7F, 1}, {3, 0, 0.3F, 0.1F}, {4, kWorld, 0.9F, 2}}});
  const kaldi::Lattice::StateId side = side_entry.AddState();
  side_entry.AddArc(side, kaldi::LatticeArc(5, 0, kaldi::LatticeWeight(1, 1), 2));
  for (const kaldi::Lattice *lattice : {&two_paths, &side_entry})
    ExpectSameWeight(rescorer.WeightWithoutLanguageModel(*lattice),
                     WeightThroughLattices(rescorer, *lattice), *lattice);
  EXPECT_FALSE(rescorer.WeightWithoutLanguageModel(two_paths).has_value());
  EXPECT_TRUE(rescorer.WeightWithoutLanguageModel(side_entry).has_value());
}

}  // namespace
}  // namespace speech_engine
