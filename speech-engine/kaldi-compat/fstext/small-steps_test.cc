// Minimization, pushing, local epsilon removal, symbol removal and the
// disambiguation self-loops, each on a reference example.
#include <gtest/gtest.h>

#include "fstext/fst-test-utils.h"
#include "fstext/fstext-utils.h"
#include "fstext/pre-determinize.h"
#include "fstext/push-special.h"
#include "fstext/remove-eps-local.h"

namespace fst {
namespace {

TEST(MinimizeEncodedTest, QuantizesThenMergesEquivalentStates) {
  VectorFst<StdArc> fst = FstFromText("0 1 1 1 0.1\n0 2 2 1 0.1\n1 0.3\n2 0.3\n");
  MinimizeEncoded(&fst, kDelta);
  EXPECT_EQ(FstToText(fst), "0: 1:1/0.099609375>1; 2:1/0.099609375>1\n1: final 0.299804688\n");
}

TEST(PushSpecialTest, SpreadsWeightOverCyclicAndLinearFsts) {
  const std::pair<const char *, const char *> cases[] = {
      {"0 1 1 1 0.5\n0 1 2 2 1\n1 2 3 3 0\n1 1 4 4 2\n1 3\n2 0.25\n",
       "0: 1:1/0.495945126>1; 2:2/0.995945096>1\n"
       "1: 3:3/0.231570169>2; 4:4/2>1 | final 3.00405478\n2: final 0.0224847049\n"},
      {"0 1 1 1 1\n1 2 2 2 2\n2 0.5\n",
       "0: 1:1/1.1665585>1\n1: 2:2/1.16683185>2\n2: final 1.16660976\n"},
  };
  for (const auto &c : cases) {
    VectorFst<StdArc> fst = FstFromText(c.first);
    PushSpecial(&fst, kDelta);
    EXPECT_EQ(FstToText(fst), c.second);
  }
  VectorFst<StdArc> empty;
  PushSpecial(&empty, kDelta);
  EXPECT_EQ(empty.NumStates(), 0);
}

TEST(RemoveEpsLocalTest, MergesArcsWithTheirSuccessors) {
  const std::pair<const char *, const char *> cases[] = {
      // The only way into state 1: its combinable arc moves up and the arc
      // into it keeps the weight of what stays.
      {"0 1 1 0 1\n1 2 0 41 0.5\n1 3 2 42 2\n2 0\n3 0\n",
       "0: 1:0/2.5>1; 1:41/1.5>2\n1: 2:42/0.5>3\n2: final 0\n3: final 0\n"},
      // Chains of single arcs collapse; the shared state keeps its arc
      // until its last way in is gone.
      {"0 1 1 0 1\n0 2 5 0 0\n1 2 0 41 2\n2 3 0 0 0.5\n3 0.25\n",
       "0: 5:0/0.5>1; 1:41/3.5>1\n1: final 0.25\n"},
  };
  for (const auto &c : cases) {
    VectorFst<StdArc> fst = FstFromText(c.first);
    RemoveEpsLocal(&fst);
    EXPECT_EQ(FstToText(fst), c.second);
  }
}

TEST(RemoveSomeInputSymbolsTest, ListedInputLabelsBecomeEpsilon) {
  VectorFst<StdArc> fst = FstFromText("0 1 11 5 1\n1 2 12 0\n2 3 11 0\n3 0\n");
  RemoveSomeInputSymbols(std::vector<int>{11}, &fst);
  EXPECT_EQ(FstToText(fst), "0: 0:5/1>1\n1: 12:0/0>2\n2: 0:0/0>3\n3: final 0\n");
  EXPECT_EQ(fst.Properties(kNoIEpsilons, false), 0u);
}

TEST(AddSelfLoopsTest, LoopsOnlyWhereOutputOrEndingIsPossible) {
  VectorFst<StdArc> fst = FstFromText("0 1 0 0 0.7\n1 2 2 0\n2 3 3 51\n3 0\n");
  std::vector<StdArc::Label> isyms{9}, osyms{9};
  AddSelfLoops(&fst, isyms, osyms);
  EXPECT_EQ(FstToText(fst),
            "0: 0:0/0.699999988>1\n1: 2:0/0>2\n2: 3:51/0>3; 9:9/0>2\n3: 9:9/0>3 | final 0\n");
}

}  // namespace
}  // namespace fst
