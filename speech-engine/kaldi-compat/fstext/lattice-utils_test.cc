/*
 * Checks that lattices survive conversion to compact form and back, that a string on a final
 * weight is expanded, and that scaling can be undone. Each test builds a small acyclic FST by
 * hand. Results are mostly compared through a table of paths, because conversion may renumber
 * states and shift labels and weights along a path while the label sequences and the total weight
 * stay the same.
 */
#include "fstext/lattice-utils.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace fst {
namespace {

typedef LatticeWeightTpl<float> LW;
typedef CompactLatticeWeightTpl<LW, int32_t> CW;
typedef ArcTpl<LW> LArc;
typedef ArcTpl<CW> CArc;
typedef VectorFst<LArc> Lat;
typedef VectorFst<CArc> CLat;

// (input labels, output labels) of every path -> total weight.
std::map<std::pair<std::vector<int>, std::vector<int> >, LW> Paths(const Lat &lat) {
  std::map<std::pair<std::vector<int>, std::vector<int> >, LW> ans;
  std::vector<int> in, out;
  // Depth-first enumeration that needs an acyclic lattice, since a cycle would recurse without
  // end. Paths with identical labels share one entry, and the last one visited is kept.
  std::function<void(int, LW)> visit = [&](int s, LW w) {
    if (lat.Final(s) != LW::Zero()) ans[{in, out}] = Times(w, lat.Final(s));
    for (ArcIterator<Lat> aiter(lat, s); !aiter.Done(); aiter.Next()) {
      const LArc &arc = aiter.Value();
      // Epsilons are left out, so chains of different shape compare equal; the matching pops below
      // restore both sequences for the next arc.
      if (arc.ilabel) in.push_back(arc.ilabel);
      if (arc.olabel) out.push_back(arc.olabel);
      visit(arc.nextstate, Times(w, arc.weight));
      if (arc.ilabel) in.pop_back();
      if (arc.olabel) out.pop_back();
    }
  };
  visit(lat.Start(), LW::One());
  return ans;
}

TEST(LatticeUtilsTest, ConvertLatticeRoundTripWithWordInsideTransitionRun) {
  // Transition ids 1 2 3 4 with word 9 on the arc of 3, and a branch 5 / word 8
  // ending in a final weight.
  Lat lat;
  for (int s = 0; s < 6; s++) lat.AddState();
  lat.SetStart(0);
  lat.AddArc(0, LArc(1, 0, LW(1, 1), 1));
  lat.AddArc(1, LArc(2, 0, LW(0, 2), 2));
  lat.AddArc(2, LArc(3, 9, LW(1, 0), 3));
  lat.AddArc(3, LArc(4, 0, LW(0, 1), 4));
  lat.AddArc(0, LArc(5, 8, LW(2, 2), 5));
  lat.SetFinal(4, LW(0.5, 0));
  lat.SetFinal(5, LW(1, 0));

  // States 1 and 3 are merged away, while state 2 stays because its outgoing arc carries word 9.
  // The path weights to preserve are (2.5,4) for word 9 and (3,2) for word 8.
  CLat clat;
  ConvertLattice(lat, &clat);
  // The word starts a new compact arc; the leading run is an epsilon arc.
  std::map<int, std::vector<int32_t> > strings;
  for (int s = 0; s < clat.NumStates(); s++)
    for (ArcIterator<CLat> aiter(clat, s); !aiter.Done(); aiter.Next())
      strings[aiter.Value().ilabel] = aiter.Value().weight.String();
  EXPECT_EQ(strings[0], (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(strings[9], (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(strings[8], (std::vector<int32_t>{5}));
  EXPECT_TRUE(clat.Properties(kTopSorted, true));

  Lat back;
  ConvertLattice(clat, &back);
  EXPECT_EQ(Paths(back), Paths(lat));

  // Without inversion the output labels become the strings.
  CLat by_output;
  // Here the transition ids act as compact labels, and as none is 0, no state is merged.
  ConvertLattice(lat, &by_output, false);
  Lat back_by_output;
  ConvertLattice(by_output, &back_by_output, false);
  EXPECT_EQ(Paths(back_by_output), Paths(lat));
}

TEST(LatticeUtilsTest, CompactFinalStringBecomesChain) {
  CLat clat;
  clat.AddState();
  clat.SetStart(0);
  clat.SetFinal(0, CW(LW(1, 2), {7, 8}));
  Lat lat;
  ConvertLattice(clat, &lat);
  EXPECT_EQ(lat.NumStates(), 3);
  auto paths = Paths(lat);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths.begin()->first.first, (std::vector<int>{7, 8}));
  EXPECT_EQ(paths.begin()->second, LW(1, 2));
}

TEST(LatticeUtilsTest, ScaleLatticeTwiceRestoresWeights) {
  Lat lat;
  lat.AddState();
  lat.AddState();
  lat.SetStart(0);
  lat.AddArc(0, LArc(1, 1, LW(1.25, -3.5), 1));
  lat.SetFinal(1, LW(0.5, 0.75));
  Lat scaled = lat;
  // Negates the graph cost only; a sign change is exact in floating point, so the second pass
  // restores the very same values.
  ScaleLattice(LatticeScale(-1.0, 1.0), &scaled);
  EXPECT_EQ(scaled.Final(1), LW(-0.5, 0.75));
  ScaleLattice(LatticeScale(-1.0, 1.0), &scaled);
  EXPECT_EQ(Paths(scaled), Paths(lat));
  EXPECT_EQ(ScaleTupleWeight(LW::Zero(), LatticeScale(2.0, 3.0)), LW::Zero());
}

}  // namespace
}  // namespace fst
