/*
 * Tests the readers of linear paths and n-best results on small lattices with two-part weights.
 * The n-best test splits a lattice first and then reads the pieces back with
 * GetLinearSymbolSequence, so it depends on both functions.
 */
#include "fstext/fstext-utils.h"

#include <gtest/gtest.h>

#include <vector>

#include "fstext/lattice-weight.h"

namespace fst {
namespace {

typedef LatticeWeightTpl<float> LW;
typedef ArcTpl<LW> LArc;
typedef VectorFst<LArc> Lat;

// One path with input labels 4, 5 and a single nonzero output label 9. Its weights add up part by
// part: (1, 2) + (0.5, 0.25) + (3, 0) = (4.5, 2.25).
Lat Linear() {
  Lat lat;
  for (int s = 0; s < 3; s++) lat.AddState();
  lat.SetStart(0);
  lat.AddArc(0, LArc(4, 0, LW(1, 2), 1));
  lat.AddArc(1, LArc(5, 9, LW(0.5, 0.25), 2));
  lat.SetFinal(2, LW(3, 0));
  return lat;
}

TEST(GetLinearSymbolSequenceTest, ReadsOnePathAndRefusesBranches) {
  std::vector<int> in, out;
  LW w;
  ASSERT_TRUE(GetLinearSymbolSequence(Linear(), &in, &out, &w));
  EXPECT_EQ(in, (std::vector<int>{4, 5}));
  EXPECT_EQ(out, (std::vector<int>{9}));
  EXPECT_EQ(w, LW(4.5, 2.25));

  Lat branching = Linear();
  branching.AddArc(0, LArc(6, 0, LW::One(), 2));
  Lat final_with_arcs = Linear();
  // State 1 becomes final while it still has its arc to state 2.
  final_with_arcs.SetFinal(1, LW::One());
  for (const Lat &lat : {branching, final_with_arcs}) {
    std::vector<int> untouched{42};
    EXPECT_FALSE(GetLinearSymbolSequence(lat, &untouched, &out, &w));
    EXPECT_EQ(untouched, (std::vector<int>{42}));
  }

  // The vectors still hold labels from the first call, so this also shows that they are cleared.
  ASSERT_TRUE(GetLinearSymbolSequence(Lat(), &in, &out, &w));
  EXPECT_TRUE(in.empty() && out.empty());
  EXPECT_EQ(w, LW::Zero());
}

TEST(ConvertNbestToVectorTest, OneLinearFstPerStartArcInOrder) {
  // Start 0 fans out to two chains.
  Lat nbest;
  for (int s = 0; s < 5; s++) nbest.AddState();
  nbest.SetStart(0);
  nbest.AddArc(0, LArc(1, 1, LW(1, 0), 1));
  nbest.AddArc(1, LArc(2, 0, LW(0, 1), 2));
  nbest.SetFinal(2, LW(0.5, 0));
  nbest.AddArc(0, LArc(3, 3, LW(2, 0), 3));
  // An epsilon arc of weight One, which adds neither a label nor cost when the path is read back.
  nbest.AddArc(3, LArc(0, 0, LW::One(), 4));
  nbest.SetFinal(4, LW(0, 0.5));
  std::vector<Lat> paths;
  ConvertNbestToVector(nbest, &paths);
  ASSERT_EQ(paths.size(), 2u);
  std::vector<int> in, out;
  LW w;
  ASSERT_TRUE(GetLinearSymbolSequence(paths[0], &in, &out, &w));
  EXPECT_EQ(in, (std::vector<int>{1, 2}));
  EXPECT_EQ(w, LW(1.5, 1));
  ASSERT_TRUE(GetLinearSymbolSequence(paths[1], &in, &out, &w));
  EXPECT_EQ(out, (std::vector<int>{3}));
  EXPECT_EQ(w, LW(2, 0.5));

  // paths holds two FSTs here and must come back empty.
  ConvertNbestToVector(Lat(), &paths);
  EXPECT_TRUE(paths.empty());
}

}  // namespace
}  // namespace fst
