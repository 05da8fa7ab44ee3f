/*
 * Checks graph building against a small model read from disk, comparing whole transducers as text
 * so that state numbers, arc order and weights all count. One test covers the H transducer, one
 * its error messages, and one the self-loops added to a hand-written graph. The fixture loads the
 * model and the tree afresh for each test.
 */
#include "hmm/hmm-utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "base/kaldi-error-test-util.h"
#include "fstext/fst-test-utils.h"

namespace kaldi {
namespace {

using fst::FstFromText;
using fst::FstToText;
using fst::StdArc;
using fst::VectorFst;

// The toy model: phones SIL=1, a_B=2, b_E=3, c_S=4, offset 8; transition
// state 3 is b_E after a_B and 4 is b_E elsewhere.
class ToyModelTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string dir = ORVANE_SOURCE_DIR "/speech-engine/tests/hint-graph/";
    std::ifstream model(dir + "final.mdl"), tree(dir + "tree");
    trans_model_.Read(model, false);
    ctx_dep_.Read(tree, false);
  }
  TransitionModel trans_model_;
  ContextDependency ctx_dep_;
};

TEST_F(ToyModelTest, HTransducerSharesHmmsAndEncodesGrammarLabels) {
  // The context labels of the hint graph of "ab" and "c".
  std::vector<std::vector<int32>> ilabel_info{
      {},     {-9, 1}, {-9, 3}, {-9, 4}, {-9, 8}, {1, 2},   {1, 4}, {3, 2},   {3, 4}, {4, 2},
      {4, 4}, {0, 2},  {0, 4},  {2, 3},  {4, 1},  {-10, 4}, {3, 1}, {-10, 3}, {-6},   {-10, 1}};
  HTransducerConfig config;
  config.nonterm_phones_offset = 8;
  std::vector<int32> disambig_tids;
  std::unique_ptr<VectorFst<StdArc>> h(
      GetHTransducer(ilabel_info, ctx_dep_, trans_model_, config, &disambig_tids));
  // Labels 5, 7, 9 and 11 all enter state 5, because their windows give the same phone and pdfs.
  // The tiny weight of label 13 is float rounding in the renormalization.
  std::string expected =
      "0: 10009001:1/0>1; 10009003:2/0>2; 10009004:3/0>3; 10009008:4/0>4; 4:5/-0>5; 10:6/-0>6; "
      "4:7/-0>5; 10:8/-0>6; 4:9/-0>5; 10:10/-0>6; 4:11/-0>5; 10:12/-0>6; "
      "6:13/8.94069672e-08>7; 2:14/-0>8; 10010004:15/0>9; 2:16/-0>8; 10010003:17/0>10; "
      "11:18/0>11; 10010001:19/0>12 | final 0\n";
  // The 12 states are 8 for the grammar and disambiguation labels and 4 for the distinct HMMs;
  // each returns to state 0 at no cost.
  for (int s = 1; s <= 12; s++) expected += std::to_string(s) + ": 0:0/0>0\n";
  EXPECT_EQ(FstToText(*h), expected);
  EXPECT_EQ(disambig_tids, std::vector<int32>{11});
}

TEST_F(ToyModelTest, HTransducerErrors) {
  std::vector<int32> disambig_tids;
  // Places the entry at label 1, after the required empty entry 0, and returns the error text. The
  // delete frees the result if no error is raised.
  auto error_for = [&](const std::vector<int32> &entry, int32 offset) {
    HTransducerConfig config;
    config.nonterm_phones_offset = offset;
    return ErrorOf([&] {
      delete GetHTransducer({{}, entry}, ctx_dep_, trans_model_, config, &disambig_tids);
    });
  };
  EXPECT_THAT(error_for({-9, 1}, -1), testing::HasSubstr("You need to supply the "
                                                         "--nonterm-phones-offset option."));
  EXPECT_THAT(error_for({-9, 9}, 8), testing::HasSubstr("nonterminal,left-context-phone=9,9"));
  EXPECT_THAT(error_for({-9, 1, 2}, 8), testing::HasSubstr("Could not decode this ilabel_info"));
  EXPECT_THAT(error_for({1, 2, 3}, 8), testing::HasSubstr("Context size mismatch"));
  // The second element is the central phone here, so its being 0 triggers the check.
  EXPECT_THAT(error_for({1, 0}, 8), testing::HasSubstr("phone == 0."));
  EXPECT_THAT(error_for({1, 6}, 8), testing::HasSubstr("phone 6 not covered"));
}

TEST_F(ToyModelTest, SelfLoopsFollowTheirForwardTransitions) {
  // State 2 is entered from transition states 2, 5 and by epsilon, so the
  // two transition-id arcs are split off through new states.
  VectorFst<StdArc> fst =
      FstFromText("0 2 4 100 1\n0 2 10 101 2\n0 2 0 102 3\n2 3 2 0 0.5\n2 1\n3 0.25\n");
  AddSelfLoops(trans_model_, {}, 0.1, true, true, &fst);
  // Costs are scaled by 0.1. State 4 loops with probability 0.5, at 0.1 * -ln 0.5 = 0.0693, and
  // leaves at the same cost. State 5 loops with 0.7 and leaves with 0.3. In state 3 the cost of
  // leaving, 0.1 * -ln 0.4 = 0.0916, is added to the final cost of 0.25. State 2 is left with
  // epsilon entries only and gets no loop.
  EXPECT_EQ(FstToText(fst),
            "0: 4:100/1>4; 10:101/2>5; 0:102/3>2\n1:\n2: 2:0/0.5>3 | final 1\n"
            "3: 1:0/0.0510825589>3 | final 0.341629088\n"
            "4: 0:0/0.0693147182>2; 3:0/0.0693147182>4\n"
            "5: 0:0/0.120397285>2; 9:0/0.0356674977>5\n");
  // Transition id 3 is itself a self-loop, as the loop on state 4 above shows.
  VectorFst<StdArc> looped = FstFromText("0 1 3 0\n1 0\n");
  EXPECT_EQ(ErrorOf([&] { AddSelfLoops(trans_model_, {}, 0.1, true, true, &looped); }),
            "AddSelfLoops: graph already has self-loops.");
}

}  // namespace
}  // namespace kaldi
