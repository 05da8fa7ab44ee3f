/*
 * Pins the exact text that determinization writes for small hand-made FSTs, and the errors it
 * raises on input it cannot handle. Because whole dumps are compared, state numbers, arc order and
 * weights to nine digits all count, so a change that only reorders the expansion fails here too.
 * The log-semiring cases add up the probabilities of merged paths; one tropical case reuses an
 * input to show the difference.
 */
#include "fstext/determinize-star.h"

#include <gtest/gtest.h>

#include "base/kaldi-error-test-util.h"
#include "base/kaldi-error.h"
#include "fstext/fst-test-utils.h"

namespace fst {
namespace {

struct DeterminizeCase {
  const char *name;
  const char *input;
  const char *expected;
};

TEST(DeterminizeStarInLogTest, MatchesReferenceOutputs) {
  const DeterminizeCase cases[] = {
      // Subsets are expanded last in, first out: state 2 before state 1.
      {"delayed outputs",
       "0 1 1 11 1\n0 2 1 12 2\n0 4 2 13 0.5\n1 3 3 0\n2 3 4 0\n4 5 5 0\n"
       "5 6 6 0\n3 0\n6 0.25\n",
       "0: 1:0/0.686738312>1; 2:13/0.5>2\n1: 3:11/0.313261688>5; 4:12/1.31326175>5\n"
       "2: 5:0/0>3\n3: 6:0/0>4\n4: final 0.25\n5: final 0\n"},
      // A final state owing output gets a chain first; two owed labels on
      // an arc become a chain too.
      {"output chains", "0 1 1 21\n1 0.5\n0 2 1 0\n2 3 0 22 1\n3 4 2 23\n4 0\n",
       "0: 1:0/-0.693147182>1\n1: 0:21/1.19314718>3; 2:22/1.69314718>4\n2: final 0\n"
       "3: final 0\n4: 0:23/0>2\n"},
      {"start epsilons", "0 1 0 7 0.5\n0 1 0 7 1.5\n1 2 2 8\n2 0\n1 0.25\n",
       "0: 0:7/0.436738312>2; 2:7/0.186738312>3\n1: final 0\n2: final 0\n3: 0:8/0>1\n"},
      // A subset state reached again by epsilon passes its weight on twice,
      // so the path total is -log 3.
      {"re-queued subset state", "0 1 1 0\n0 2 1 0\n1 2 0 0\n2 3 0 0\n3 0\n",
       "0: 1:0/-0.693147182>1\n1: final -0.405465096\n"},
  };
  // For "delayed outputs", costs 1 and 2 on label 1 merge into -log(e^-1 + e^-2), about 0.687; the
  // remainders 0.313 and 1.313 come out on the later arcs, together with the output labels 11 and
  // 12.
  for (const DeterminizeCase &c : cases) {
    VectorFst<StdArc> fst = FstFromText(c.input);
    DeterminizeStarInLog(&fst, kDelta);
    EXPECT_EQ(FstToText(fst), c.expected) << c.name;
  }
}

// Same input as "re-queued subset state": the log version totals about -1.099 there, while taking
// the minimum leaves 0 however often a path is counted.
TEST(DeterminizeStarTest, TropicalSemiringTakesTheBestPath) {
  VectorFst<StdArc> input = FstFromText("0 1 1 0\n0 2 1 0\n1 2 0 0\n2 3 0 0\n3 0\n"), output;
  DeterminizeStar(input, &output, kDelta);
  EXPECT_EQ(FstToText(output), "0: 1:0/0>1\n1: final 0\n");
}

TEST(DeterminizeStarInLogTest, EmptyInputGivesEmptyOutput) {
  VectorFst<StdArc> fst;
  DeterminizeStarInLog(&fst, kDelta);
  EXPECT_EQ(fst.NumStates(), 0);
  EXPECT_EQ(fst.Start(), kNoStateId);
}

// Each input lets one input sequence produce both 31 and 32. The last has no final state, so the
// clash must be noticed while epsilons are followed.
TEST(DeterminizeStarInLogTest, NonFunctionalInputsRaise) {
  const std::pair<const char *, const char *> cases[] = {
      {"0 1 1 31\n0 1 1 32\n1 0\n", "FST was not functional -> not determinizable"},
      {"0 1 1 31\n0 2 1 32\n1 0\n2 0\n", "FST was not functional -> not determinizable"},
      {"0 1 0 31\n0 1 0 32\n",
       "FST was not functional -> not determinizable.\nFirst string: 31\nSecond string: 32"},
  };
  for (const auto &c : cases) {
    VectorFst<StdArc> fst = FstFromText(c.first);
    std::string message = kaldi::ErrorOf([&] { DeterminizeStarInLog(&fst, kDelta); });
    EXPECT_EQ(message, c.second) << c.first;
  }
}

// The chain needs four output states, so a limit of 2 stops it midway.
TEST(DeterminizeStarInLogTest, StateLimitAborts) {
  VectorFst<StdArc> fst = FstFromText("0 1 1 0\n1 2 1 0\n2 3 1 0\n3 0\n");
  kaldi::LogCapture log;
  EXPECT_THROW(DeterminizeStarInLog(&fst, kDelta, nullptr, 2), kaldi::KaldiFatalError);
  EXPECT_NE(log.Text().find("Determinization aborted since passed 2"), std::string::npos);
}

}  // namespace
}  // namespace fst
