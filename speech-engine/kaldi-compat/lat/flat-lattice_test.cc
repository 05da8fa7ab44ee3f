// The sorted copy against the generic sort followed by label erasure, on
// random acyclic and cyclic lattices held as vector and const FSTs.
#include "lat/flat-lattice.h"

#include <gtest/gtest.h>

#include <random>

#include "fstext/random-lattice.h"

namespace fst {
namespace {

typedef FlatLattice::Arc Arc;

TEST(FlatLatticeTest, HoldsTheSortedLatticeWithLabelsErased) {
  // Every 1000 rounds share one fixed seed, so a failing round index names the same lattice on
  // each run.
  std::mt19937 rng(11);
  const int kEraseFrom = 2;
  for (int i = 0; i < 1000; i++) {
    VectorFst<Arc> input = RandomLattice(&rng, i % 4 != 0), expected(input);
    bool acyclic = TopSort(&expected);
    // TopSortedCopy keeps the source's state order for a cyclic lattice, so the reference returns
    // to the input's order before its labels are erased.
    if (!acyclic) expected = input;
    for (StateIterator<VectorFst<Arc> > siter(expected); !siter.Done(); siter.Next()) {
      for (MutableArcIterator<VectorFst<Arc> > aiter(&expected, siter.Value()); !aiter.Done();
           aiter.Next()) {
        Arc arc = aiter.Value();
        // Only the input side changes: with the threshold at 2, ilabel 1 stays 1, ilabel 2 becomes
        // 0, and olabel is left as it was.
        if (arc.ilabel >= kEraseFrom) arc.ilabel = 0;
        aiter.SetValue(arc);
      }
    }
    ConstFst<Arc> const_input(input);
    const ExpandedFst<Arc> &source =
        i % 2 == 0 ? static_cast<const ExpandedFst<Arc> &>(input) : const_input;
    const FlatLattice actual = FlatLattice::TopSortedCopy(source, kEraseFrom);
    SCOPED_TRACE(i);
    EXPECT_EQ(actual.Properties(kTopSorted, true), acyclic ? kTopSorted : 0u);
    ASSERT_EQ(actual.NumStates(), expected.NumStates());
    EXPECT_EQ(actual.Start(), expected.Start());
    for (int s = 0; s < expected.NumStates(); s++) {
      EXPECT_EQ(actual.Final(s), expected.Final(s));
      EXPECT_EQ(actual.NumInputEpsilons(s), expected.NumInputEpsilons(s));
      EXPECT_EQ(actual.NumOutputEpsilons(s), expected.NumOutputEpsilons(s));
      ASSERT_EQ(actual.NumArcs(s), expected.NumArcs(s));
      ArcIterator<ExpandedFst<Arc> > a(actual, s);
      // The iterators advance in step; the ASSERT on NumArcs above keeps the second one from
      // running past its end.
      for (ArcIterator<VectorFst<Arc> > e(expected, s); !e.Done(); e.Next(), a.Next()) {
        EXPECT_EQ(a.Value().ilabel, e.Value().ilabel);
        EXPECT_EQ(a.Value().olabel, e.Value().olabel);
        EXPECT_EQ(a.Value().weight, e.Value().weight);
        EXPECT_EQ(a.Value().nextstate, e.Value().nextstate);
      }
    }
    // EXPECT failures do not leave the test body, so this stops at the first bad round instead of
    // repeating its errors for later ones.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace fst
