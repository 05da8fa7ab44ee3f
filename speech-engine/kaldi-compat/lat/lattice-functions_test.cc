#include "lat/lattice-functions.h"

#include <gtest/gtest.h>

#include <vector>

namespace kaldi {
namespace {

// State = the last word seen (0 at the start). Word w after state s costs
// 10 s + w; word 7 cannot be scored; the final cost of s is 0.5 + s. Arcs
// carry output label w + 100 so that the composition's choice shows.
class TableFst : public fst::DeterministicOnDemandFst<fst::StdArc> {
 public:
  StateId Start() override { return 0; }
  Weight Final(StateId s) override { return Weight(0.5F + s); }
  bool GetArc(StateId s, Label ilabel, fst::StdArc *oarc) override {
    calls++;
    if (ilabel == 7) return false;
    *oarc = fst::StdArc(ilabel, ilabel + 100, Weight(10.0F * s + ilabel), ilabel);
    return true;
  }
  int calls = 0;
};

CompactLatticeWeight W(float graph, float acoustic, std::vector<int32> tids) {
  return CompactLatticeWeight(LatticeWeight(graph, acoustic), tids);
}

TEST(ComposeCompactLatticeDeterministicTest, AddsCostsKeepsAcousticsAndSkipsEpsilons) {
  // Paths: 1 <eps> 2 (final), and 1 7 (final) which cannot be scored.
  CompactLattice clat;
  for (int s = 0; s < 5; s++) clat.AddState();
  clat.SetStart(0);
  clat.AddArc(0, CompactLatticeArc(1, 1, W(1, 10, {11}), 1));
  clat.AddArc(1, CompactLatticeArc(0, 0, W(2, 20, {12, 13}), 2));
  clat.AddArc(2, CompactLatticeArc(2, 2, W(3, 30, {14}), 3));
  clat.SetFinal(3, W(4, 40, {15}));
  clat.AddArc(1, CompactLatticeArc(7, 7, W(1, 1, {16}), 4));
  clat.SetFinal(4, W(0, 0, {}));

  TableFst lm;
  CompactLattice composed;
  ComposeCompactLatticeDeterministic(clat, &lm, &composed);

  // One path survives: word 1 (cost 1), epsilon (no LM move), word 2 after
  // word 1 (cost 12), final after word 2 (2.5).
  ASSERT_EQ(composed.NumStates(), 4);
  int s = composed.Start();
  std::vector<int> ilabels, olabels;
  float graph = 0, acoustic = 0;
  std::vector<int32> tids;
  while (composed.Final(s) == CompactLatticeWeight::Zero()) {
    ASSERT_EQ(composed.NumArcs(s), 1u);
    fst::ArcIterator<CompactLattice> aiter(composed, s);
    const CompactLatticeArc &arc = aiter.Value();
    ilabels.push_back(arc.ilabel);
    olabels.push_back(arc.olabel);
    graph += arc.weight.Weight().Value1();
    acoustic += arc.weight.Weight().Value2();
    tids.insert(tids.end(), arc.weight.String().begin(), arc.weight.String().end());
    s = arc.nextstate;
  }
  const CompactLatticeWeight final = composed.Final(s);
  graph += final.Weight().Value1();
  acoustic += final.Weight().Value2();
  tids.insert(tids.end(), final.String().begin(), final.String().end());
  EXPECT_EQ(ilabels, (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(olabels, (std::vector<int>{101, 0, 102}));
  EXPECT_FLOAT_EQ(graph, 1 + 2 + 3 + 4 + (1 + 12 + 2.5F));
  EXPECT_FLOAT_EQ(acoustic, 100);
  EXPECT_EQ(tids, (std::vector<int32>{11, 12, 13, 14, 15}));
  EXPECT_EQ(lm.calls, 3);  // words 1, 7 and 2; never for the epsilon
}

TEST(ComposeCompactLatticeDeterministicTest, NoSurvivingPathGivesNoStates) {
  CompactLattice clat;
  clat.AddState();
  clat.AddState();
  clat.SetStart(0);
  clat.AddArc(0, CompactLatticeArc(7, 7, W(1, 1, {1}), 1));
  clat.SetFinal(1, CompactLatticeWeight::One());
  TableFst lm;
  CompactLattice composed;
  ComposeCompactLatticeDeterministic(clat, &lm, &composed);
  EXPECT_EQ(composed.NumStates(), 0);
  EXPECT_EQ(composed.Start(), fst::kNoStateId);
}

}  // namespace
}  // namespace kaldi
