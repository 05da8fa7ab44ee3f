#include "fstext/grammar-fst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace fst {
namespace {

const int32_t kOffset = 20;  // #nonterm_bos; begin 21, end 22, reenter 23
const int32_t kHint = 24;    // the user nonterminal

int32_t Encode(int32_t nonterminal, int32_t phone) {
  return kNontermBigNumber + nonterminal * GetEncodingMultiple(kOffset) + phone;
}

std::shared_ptr<const ConstFst<StdArc> > Const(const VectorFst<StdArc> &fst) {
  return std::make_shared<const ConstFst<StdArc> >(fst);
}

// Top graph: tid 1 / word 1, a call of the hint nonterminal after phone 5
// or 6 (state 1, returning to state 2 with left context 7 or 8), then
// tid 2 / word 2 into the final state. With a second call site (state 5)
// when two_calls is set.
VectorFst<StdArc> TopGraph(bool two_calls) {
  VectorFst<StdArc> top;
  for (int s = 0; s < 8; s++) top.AddState();
  top.SetStart(0);
  top.AddArc(0, StdArc(1, 1, 0.5, 1));
  top.AddArc(1, StdArc(Encode(kHint, 5), 0, 1.0, 2));
  top.AddArc(1, StdArc(Encode(kHint, 6), 0, 1.5, 2));
  top.AddArc(2, StdArc(Encode(kOffset + kNontermReenter, 7), 0, 0.2, 3));
  top.AddArc(2, StdArc(Encode(kOffset + kNontermReenter, 8), 0, 0.3, 3));
  top.AddArc(3, StdArc(2, 2, 0.1, 4));
  top.SetFinal(4, 0.0);
  if (two_calls) {
    top.AddArc(4, StdArc(4, 4, 0.0, 5));
    top.AddArc(5, StdArc(Encode(kHint, 5), 0, 1.0, 6));
    top.AddArc(6, StdArc(Encode(kOffset + kNontermReenter, 7), 0, 0.0, 7));
    top.SetFinal(7, 0.0);
  }
  PrepareForGrammarFst(kOffset, &top);
  return top;
}

// Sub-graph: entry for left contexts 5 and 6, tid 3 / word 3, exit after
// phone 7.
VectorFst<StdArc> SubGraph() {
  VectorFst<StdArc> sub;
  for (int s = 0; s < 4; s++) sub.AddState();
  sub.SetStart(0);
  sub.AddArc(0, StdArc(Encode(kOffset + kNontermBegin, 5), 0, 0.4, 1));
  sub.AddArc(0, StdArc(Encode(kOffset + kNontermBegin, 6), 0, 0.6, 1));
  sub.AddArc(1, StdArc(3, 3, 0.7, 2));
  sub.AddArc(2, StdArc(Encode(kOffset + kNontermEnd, 7), 0, 0.1, 3));
  sub.SetFinal(3, 0.0);
  PrepareForGrammarFst(kOffset, &sub);
  return sub;
}

std::vector<GrammarFstArc> Arcs(const ConstGrammarFst &fst, int64_t s) {
  std::vector<GrammarFstArc> arcs;
  for (ArcIterator<ConstGrammarFst> aiter(fst, s); !aiter.Done(); aiter.Next())
    arcs.push_back(aiter.Value());
  return arcs;
}

TEST(GrammarFstTest, EntryAndReturnArcsJoinWithCostCorrection) {
  ConstGrammarFst fst(kOffset, Const(TopGraph(false)), {{kHint, Const(SubGraph())}});
  EXPECT_EQ(fst.Start(), 0);
  EXPECT_EQ(fst.Type(), "grammar");
  // The call state is special: one input epsilon, never final.
  EXPECT_EQ(fst.NumInputEpsilons(1), 1u);
  EXPECT_EQ(fst.Final(1), TropicalWeight::Zero());
  std::vector<GrammarFstArc> enter = Arcs(fst, 1);
  ASSERT_EQ(enter.size(), 2u);
  const float log2 = std::log(2.0f);
  const int64_t child = int64_t{1} << 32;
  EXPECT_EQ(enter[0].ilabel, 0);
  EXPECT_NEAR(enter[0].weight.Value(), -log2 + 1.0 + 0.4, 1e-6);
  EXPECT_NEAR(enter[1].weight.Value(), -log2 + 1.5 + 0.6, 1e-6);
  EXPECT_EQ(enter[0].nextstate, child | 1);
  // Inside the sub-graph: its own arcs, in the child instance.
  std::vector<GrammarFstArc> inside = Arcs(fst, child | 1);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0].olabel, 3);
  EXPECT_EQ(inside[0].nextstate, child | 2);
  EXPECT_EQ(fst.Final(child | 3), TropicalWeight::Zero());  // only instance 0 is final
  std::vector<GrammarFstArc> leave = Arcs(fst, child | 2);
  ASSERT_EQ(leave.size(), 1u);
  EXPECT_NEAR(leave[0].weight.Value(), -log2 + 0.1 + 0.2, 1e-6);
  EXPECT_EQ(leave[0].nextstate, 3);  // back in instance 0
  EXPECT_EQ(fst.Final(4), TropicalWeight::One());
}

TEST(GrammarFstTest, InstancesAreSharedPerReturnState) {
  ConstGrammarFst fst(kOffset, Const(TopGraph(true)), {{kHint, Const(SubGraph())}});
  int64_t first = Arcs(fst, 1)[0].nextstate >> 32;
  int64_t again = Arcs(fst, 1)[1].nextstate >> 32;
  int64_t second = Arcs(fst, 5)[0].nextstate >> 32;
  EXPECT_EQ(first, again);
  EXPECT_NE(first, second);
  // The second call returns to its own return state.
  EXPECT_EQ(Arcs(fst, (second << 32) | 2)[0].nextstate, 7);
  ConstGrammarFst copy(fst);
  EXPECT_EQ(Arcs(copy, 5)[0].nextstate >> 32, second);
}

TEST(GrammarFstTest, EmptySubGraphIsADeadEnd) {
  ConstGrammarFst fst(kOffset, Const(TopGraph(false)), {{kHint, Const(VectorFst<StdArc>())}});
  EXPECT_TRUE(Arcs(fst, 1).empty());
  EXPECT_EQ(Arcs(fst, 0).size(), 1u);
}

TEST(GrammarFstTest, InvalidInputsAreErrors) {
  EXPECT_EQ(GetEncodingMultiple(247), 1000);
  EXPECT_EQ(GetEncodingMultiple(999), 1000);
  EXPECT_EQ(GetEncodingMultiple(1000), 2000);
  auto top = Const(TopGraph(false));
  // Entry arcs whose left-context phone is 0 or above the offset.
  for (int32_t phone : {0, kOffset + 1}) {
    VectorFst<StdArc> sub;
    sub.AddState();
    sub.AddState();
    sub.SetStart(0);
    sub.AddArc(0, StdArc(Encode(kOffset + kNontermBegin, phone), 0, 0.0, 1));
    EXPECT_THROW(ConstGrammarFst(kOffset, top, {{kHint, Const(sub)}}), kaldi::KaldiFatalError);
  }
  VectorFst<StdArc> ok;  // the offset itself is #nonterm_bos, a valid context
  ok.AddState();
  ok.AddState();
  ok.SetStart(0);
  ok.AddArc(0, StdArc(Encode(kOffset + kNontermBegin, kOffset), 0, 0.0, 1));
  EXPECT_NO_THROW(ConstGrammarFst(kOffset, top, {{kHint, Const(ok)}}));
  EXPECT_THROW(ConstGrammarFst(kOffset, top, {{kHint, Const(ok)}, {kHint, Const(ok)}}),
               kaldi::KaldiFatalError);
  EXPECT_THROW(ConstGrammarFst(kOffset, top, {{kOffset + 3, Const(ok)}}), kaldi::KaldiFatalError);
  // A call of a nonterminal without an FST fails when it is expanded.
  ConstGrammarFst missing(kOffset, top, {});
  EXPECT_THROW(Arcs(missing, 1), kaldi::KaldiFatalError);
  // Left context 6 has no entry arc in this sub-graph.
  ConstGrammarFst narrow(kOffset, top, {{kHint, Const(ok)}});
  EXPECT_THROW(Arcs(narrow, 1), kaldi::KaldiFatalError);
}

}  // namespace
}  // namespace fst
