#include "fstext/grammar-fst-prepare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/kaldi-common.h"

namespace fst {
namespace {

const int32_t kOffset = 20;

int32_t Encode(int32_t nonterminal, int32_t phone) {
  return kNontermBigNumber + nonterminal * GetEncodingMultiple(kOffset) + phone;
}

// Log-semiring total of a state's arc costs.
double LogTotal(const VectorFst<StdArc> &fst, int s) {
  double total = 0;
  for (ArcIterator<VectorFst<StdArc> > aiter(fst, s); !aiter.Done(); aiter.Next())
    total += std::exp(-aiter.Value().weight.Value());
  return total;
}

TEST(PrepareForGrammarFstTest, MixedStateIsSplitThroughEpsilons) {
  // State 0 has an ordinary arc and calls of nonterminal 24 returning to two
  // different states: three categories.
  VectorFst<StdArc> fst;
  for (int s = 0; s < 4; s++) fst.AddState();
  fst.SetStart(0);
  fst.AddArc(0, StdArc(5, 5, 0.5, 3));
  fst.AddArc(0, StdArc(Encode(24, 3), 0, 1.0, 1));
  fst.AddArc(0, StdArc(Encode(24, 4), 0, 2.0, 1));
  fst.AddArc(0, StdArc(Encode(24, 3), 0, 1.5, 2));
  fst.AddArc(1, StdArc(Encode(kOffset + kNontermReenter, 3), 0, 0.0, 3));
  fst.AddArc(2, StdArc(Encode(kOffset + kNontermReenter, 3), 0, 0.0, 3));
  fst.SetFinal(3, 0.0);
  double before = LogTotal(fst, 0);
  PrepareForGrammarFst(kOffset, &fst);
  EXPECT_NEAR(LogTotal(fst, 0), before, 1e-5);

  std::vector<StdArc> arcs;
  for (ArcIterator<VectorFst<StdArc> > aiter(fst, 0); !aiter.Done(); aiter.Next())
    arcs.push_back(aiter.Value());
  ASSERT_EQ(arcs.size(), 3u);
  // Categories in order (return state 1, then 2), then the ordinary arc.
  EXPECT_EQ(arcs[0].ilabel, 0);
  EXPECT_NEAR(arcs[0].weight.Value(), -kaldi::LogAdd(-1.0f, -2.0f), 1e-6);
  EXPECT_EQ(arcs[1].ilabel, 0);
  EXPECT_NEAR(arcs[1].weight.Value(), 1.5, 1e-6);
  EXPECT_EQ(arcs[2].ilabel, 5);
  EXPECT_EQ(fst.Final(0), TropicalWeight::Zero());
  // The new states hold the calls, relative to their split-off cost, and
  // are marked as special.
  int split = arcs[0].nextstate;
  EXPECT_EQ(fst.Final(split), TropicalWeight(kGrammarFstSpecialWeight));
  EXPECT_NEAR(LogTotal(fst, split), 1.0, 1e-5);
  EXPECT_EQ(fst.NumArcs(split), 2u);
}

TEST(PrepareForGrammarFstTest, EndArcsAndDuplicateEntries) {
  VectorFst<StdArc> fst;
  for (int s = 0; s < 5; s++) fst.AddState();
  fst.SetStart(0);
  // Two entry arcs with the same left context go through one new state.
  fst.AddArc(0, StdArc(Encode(kOffset + kNontermBegin, 3), 7, 0.5, 1));
  fst.AddArc(0, StdArc(Encode(kOffset + kNontermBegin, 3), 8, 0.5, 2));
  fst.AddArc(1, StdArc(9, 0, 0.0, 3));
  fst.AddArc(2, StdArc(9, 0, 0.0, 3));
  // An exit whose target is final with a cost: the cost moves onto the arc.
  fst.AddArc(3, StdArc(Encode(kOffset + kNontermEnd, 4), 0, 1.0, 4));
  fst.SetFinal(4, 0.25);
  PrepareForGrammarFst(kOffset, &fst);

  ASSERT_EQ(fst.NumArcs(0), 1u);
  const StdArc &entry = ArcIterator<VectorFst<StdArc> >(fst, 0).Value();
  EXPECT_NEAR(entry.weight.Value(), -kaldi::LogAdd(-0.5f, -0.5f), 1e-6);
  EXPECT_EQ(fst.NumArcs(entry.nextstate), 2u);
  const StdArc &exit = ArcIterator<VectorFst<StdArc> >(fst, 3).Value();
  EXPECT_NEAR(exit.weight.Value(), 1.25, 1e-6);
  EXPECT_EQ(fst.Final(exit.nextstate), TropicalWeight::One());
  EXPECT_EQ(fst.Final(3), TropicalWeight(kGrammarFstSpecialWeight));

  VectorFst<StdArc> empty;
  EXPECT_THROW(PrepareForGrammarFst(kOffset, &empty), kaldi::KaldiFatalError);
  VectorFst<StdArc> misplaced;  // #nonterm_begin away from the start state
  misplaced.AddState();
  misplaced.AddState();
  misplaced.SetStart(0);
  misplaced.AddArc(0, StdArc(1, 0, 0.0, 1));
  misplaced.AddArc(1, StdArc(Encode(kOffset + kNontermBegin, 3), 0, 0.0, 1));
  EXPECT_THROW(PrepareForGrammarFst(kOffset, &misplaced), kaldi::KaldiFatalError);
}

}  // namespace
}  // namespace fst
