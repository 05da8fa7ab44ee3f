#include "lm/const-arpa-lm-deterministic-fst.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "lm/const-arpa-lm-builder.h"

namespace kaldi {
namespace {

// Ids: <s> 1, </s> 2, words 3 4 5, <unk> 6 (unigram present, used only by
// the model built with an unknown-word symbol).
const char kArpa[] =
    "\\data\\\nngram 1=6\nngram 2=3\nngram 3=1\n\n"
    "\\1-grams:\n-99 1 -0.5\n-0.7 2\n-0.6 3 -0.3\n-0.8 4 -0.2\n-0.9 5\n-1.5 6\n\n"
    "\\2-grams:\n-0.3 1 3 -0.1\n-0.4 3 4\n-0.5 3 5\n\n"
    "\\3-grams:\n-0.2 1 3 4\n\\end\\\n";

ConstArpaLm Build(int32 unk) {
  ArpaParseOptions options;
  options.bos_symbol = 1;
  options.eos_symbol = 2;
  options.unk_symbol = unk;
  std::istringstream arpa(kArpa);
  return BuildConstArpaLmFromArpa(options, arpa);
}

TEST(ConstArpaLmDeterministicFstTest, ArcsCarryNgramCostsAndLeadToTheLongestStoredHistory) {
  ConstArpaLm lm = Build(-1);
  ConstArpaLmDeterministicFst fst(lm);
  EXPECT_EQ(fst.Start(), 0);
  struct Case {
    int state, word;
    std::vector<int32> history;  // of `state`
    int next_state;              // ids in order of first appearance
  };
  // [1] -3-> [1 3] (a state with a child) -4-> [] (neither "3 4" nor "4"
  // has children); [1] -4-> [] again; [] -3-> [3].
  const Case cases[] = {
      {0, 3, {1}, 1}, {1, 4, {1, 3}, 2}, {0, 4, {1}, 2}, {2, 3, {}, 3}, {3, 5, {3}, 2},
  };
  for (const Case &c : cases) {
    fst::StdArc arc;
    ASSERT_TRUE(fst.GetArc(c.state, c.word, &arc)) << c.state << " " << c.word;
    EXPECT_EQ(arc.ilabel, c.word);
    EXPECT_EQ(arc.olabel, c.word);
    EXPECT_EQ(arc.nextstate, c.next_state) << c.state << " " << c.word;
    EXPECT_EQ(arc.weight.Value(), -lm.GetNgramLogprob(c.word, c.history));
  }
  EXPECT_EQ(fst.Final(1).Value(), -lm.GetNgramLogprob(2, {1, 3}));
  EXPECT_EQ(fst.Final(2).Value(), -lm.GetNgramLogprob(2, {}));

  // Without an unknown-word symbol an out-of-vocabulary word has no arc.
  fst::StdArc arc;
  EXPECT_FALSE(fst.GetArc(0, 9, &arc));
}

TEST(ConstArpaLmDeterministicFstTest, UnknownWordIsScoredAsUnkAndResetsTheHistory) {
  ConstArpaLm lm = Build(6);
  ConstArpaLmDeterministicFst fst(lm);
  fst::StdArc to_three, oov, after;
  ASSERT_TRUE(fst.GetArc(0, 3, &to_three));
  ASSERT_TRUE(fst.GetArc(to_three.nextstate, 9, &oov));
  EXPECT_EQ(oov.weight.Value(), -lm.GetNgramLogprob(6, {1, 3}));
  ASSERT_TRUE(fst.GetArc(oov.nextstate, 3, &after));
  EXPECT_EQ(after.weight.Value(), -lm.GetNgramLogprob(3, {}));
}

}  // namespace
}  // namespace kaldi
