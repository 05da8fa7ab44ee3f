// The lattice sort against the generic one on random lattices: acyclic and
// cyclic, with unreachable states, any start, with and without
// known properties.
#include "fstext/lattice-topsort.h"

#include <gtest/gtest.h>

#include <random>

#include "fstext/random-lattice.h"

namespace fst {
namespace {

typedef ArcTpl<LatticeWeightTpl<float> > LatticeArc;

// Compares exactly, not up to renumbering: state ids, arc order and stored property bits must all
// agree. The counts are asserted before the loops because both lattices are indexed by the
// expected one's counts.
void ExpectSame(const VectorFst<LatticeArc> &expected, const VectorFst<LatticeArc> &actual) {
  ASSERT_EQ(expected.NumStates(), actual.NumStates());
  EXPECT_EQ(expected.Start(), actual.Start());
  EXPECT_EQ(expected.Properties(kFstProperties, false), actual.Properties(kFstProperties, false));
  for (int s = 0; s < expected.NumStates(); s++) {
    EXPECT_EQ(expected.Final(s), actual.Final(s));
    EXPECT_EQ(expected.NumInputEpsilons(s), actual.NumInputEpsilons(s));
    EXPECT_EQ(expected.NumOutputEpsilons(s), actual.NumOutputEpsilons(s));
    ASSERT_EQ(expected.NumArcs(s), actual.NumArcs(s));
    ArcIterator<VectorFst<LatticeArc> > a(expected, s), b(actual, s);
    for (; !a.Done(); a.Next(), b.Next()) {
      EXPECT_EQ(a.Value().ilabel, b.Value().ilabel);
      EXPECT_EQ(a.Value().olabel, b.Value().olabel);
      EXPECT_EQ(a.Value().weight, b.Value().weight);
      EXPECT_EQ(a.Value().nextstate, b.Value().nextstate);
    }
  }
}

TEST(TopSortLatticeTest, MatchesTheGenericSortOnRandomLattices) {
  std::mt19937 rng(7);
  int sorted = 0, cyclic = 0;
  for (int i = 0; i < 2000; i++) {
    VectorFst<LatticeArc> input = RandomLattice(&rng, i % 3 != 0);
    // The computed bits are stored in input and copied with it, so both sorts start from the same
    // known properties.
    if (i % 2 == 0) input.Properties(kFstProperties, true);  // every bit known
    if (i % 5 == 0) ArcSort(&input, ILabelCompare<LatticeArc>());
    VectorFst<LatticeArc> expected(input), actual(input);
    bool expected_acyclic = TopSort(&expected);
    // Passed as the base type, so the sort has to find the VectorFst through its dynamic cast.
    MutableFst<LatticeArc> *target = &actual;
    ASSERT_EQ(expected_acyclic, TopSortLattice(target)) << "lattice " << i;
    ExpectSame(expected, actual);
    // A failed ASSERT inside ExpectSame returns only from that helper, so the loop checks for
    // failures itself and stops at the first lattice that differs.
    if (HasFailure()) FAIL() << "lattice " << i;
    (expected_acyclic ? sorted : cyclic)++;
  }
  // Without these bounds the test could pass while the random input hardly ever reached one of the
  // two outcomes.
  EXPECT_GT(sorted, 1000);
  EXPECT_GT(cyclic, 100);
}

}  // namespace
}  // namespace fst
