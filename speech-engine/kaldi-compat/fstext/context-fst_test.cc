/*
 * Checks composition of the left-biphone context FST with small grammar graphs, comparing the
 * exact text of the result and the table that gives its input labels their meaning. A second test
 * passes clashing symbol sets and matches part of the raised error's message.
 */
#include "fstext/context-fst.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/kaldi-error-test-util.h"
#include "base/kaldi-error.h"
#include "fstext/fst-test-utils.h"

namespace fst {
namespace {

using kaldi::int32;

// Phones 1-4, disambiguation symbols 5-7, offset 8 (begin 9, end 10,
// reenter 11, #nonterm:hint 12).
const int32 kOffset = 8;
const std::vector<int32> kDisambig{5, 6, 7};

TEST(ComposeContextLeftBiphoneTest, LabelsPhonesAndGrammarSymbolsInContext) {
  // On the path 2 3 5 4 the left context outlives disambiguation symbol 5, so phone 4 becomes {3,
  // 4}. After 12, phone 1 or the offset 8 supplies the context for reenter: {-11, 1} or {-11, 8}.
  VectorFst<StdArc> lg = FstFromText(
      "0 1 2 0\n1 2 3 50\n2 3 12 0\n3 4 1 0\n3 4 8 0\n2 5 5 0\n5 4 4 51\n4 0\n"
      "0 6 9 0\n6 7 6 0\n6 7 1 0\n7 4 10 0\n");
  VectorFst<StdArc> clg;
  std::vector<std::vector<int32>> ilabels;
  ComposeContextLeftBiphone(kOffset, kDisambig, lg, &clg, &ilabels);
  // The disambiguation symbol straight after #nonterm_begin has no path.
  EXPECT_EQ(FstToText(clg),
            "0: 1:0/0>1; 0:0/0>2\n1: 2:50/0>3\n2: 3:0/0>4\n3: 4:0/0>5; 5:0/0>6\n4: 6:0/0>7\n"
            "5: 7:0/0>8; 8:0/0>9\n6: 9:51/0>10\n7: final 0\n8: final 0\n9: final 0\n"
            "10: final 0\n");
  // Order matters: labels are numbered as first met going through clg's states, so {-9, 1} from
  // state 2 precedes {-12, 3} from state 3. Reading 9 gives an epsilon arc and no entry.
  std::vector<std::vector<int32>> expected{{},   {0, 2},   {2, 3},   {-9, 1},  {-12, 3},
                                           {-5}, {-10, 1}, {-11, 1}, {-11, 8}, {3, 4}};
  EXPECT_EQ(ilabels, expected);
}

TEST(ComposeContextLeftBiphoneTest, InconsistentSymbolsRaise) {
  struct Case {
    int32 offset;
    std::vector<int32> disambig;
    const char *message;
  };
  // In the first row 8 repeats the offset; in the last, 10 is 8 + 2, a reserved grammar symbol.
  const Case cases[] = {
      {kOffset, {5, 8}, "There was overlap between disambig symbols, phones"},
      {0, {}, "Symbols <= 0 were passed in"},
      {kOffset, {5, 10}, "The symbol 10 = --nonterm-phones-offset + 2 was listed"},
  };
  VectorFst<StdArc> lg = FstFromText("0 1 2 0\n1 0\n");
  for (const Case &c : cases) {
    VectorFst<StdArc> clg;
    std::vector<std::vector<int32>> ilabels;
    std::string message = kaldi::ErrorOf(
        [&] { ComposeContextLeftBiphone(c.offset, c.disambig, lg, &clg, &ilabels); });
    EXPECT_THAT(message, testing::HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace fst
