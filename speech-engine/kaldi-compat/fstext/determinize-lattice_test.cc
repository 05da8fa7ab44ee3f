/*
 * Checks lattice determinization against a brute-force reference and exercises the string
 * repository it is tested with. Random acyclic lattices are enumerated path by path to get the
 * best weight and output string per input sequence, and the determinized result is enumerated the
 * same way and compared. Further tests compare the expanded form with a converted compact one,
 * drive the memory and loop limits, and check that repository entries stay unique and ordered,
 * also after a rebuild. The generators use fixed seeds, so a given standard library draws the same
 * lattices on each run.
 */
#include "fstext/determinize-lattice.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fstext/lattice-utils.h"

namespace fst {
namespace {

typedef LatticeWeightTpl<float> LW;
typedef CompactLatticeWeightTpl<LW, int32_t> CW;
typedef ArcTpl<LW> LArc;
typedef ArcTpl<CW> CArc;
typedef VectorFst<LArc> Lat;
typedef VectorFst<CArc> CLat;

// Every path's input labels (zeros dropped) -> the best (weight, output
// labels) among the paths with that sequence, and whether that best was tied
// on weight.
struct Best {
  // Best by the full compact comparison, so on equal weights the string decides which path is
  // kept.
  CW weight;
  bool tied = false;
};

// Depth-first walk over all paths, with in and out used as stacks that grow before the recursive
// call and shrink after it. It ends only on acyclic input, and its cost grows with the number of
// paths, so lattices must stay small. The lattice needs a start state.
std::map<std::vector<int>, Best> BestPerSequence(const Lat &lat) {
  std::map<std::vector<int>, Best> ans;
  std::vector<int> in, out;
  std::function<void(int, LW)> visit = [&](int s, LW w) {
    if (lat.Final(s) != LW::Zero()) {
      CW cw(Times(w, lat.Final(s)), std::vector<int32_t>(out.begin(), out.end()));
      auto found = ans.find(in);
      if (found == ans.end()) {
        ans[in].weight = cw;
      } else {
        // Here 1 means the new path is strictly better. The flag must be settled before the stored
        // weight is replaced below, since it compares against the old best: a better weight clears
        // an earlier tie, an equal one sets it, a worse one leaves it alone.
        int c = Compare(cw.Weight(), found->second.weight.Weight());
        if (c == 0) found->second.tied = true;
        if (c == 1) found->second.tied = false;
        if (Compare(cw, found->second.weight) == 1) found->second.weight = cw;
      }
    }
    for (ArcIterator<Lat> aiter(lat, s); !aiter.Done(); aiter.Next()) {
      const LArc &arc = aiter.Value();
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

// Maps each input sequence of a determinized lattice to its single path weight and string. Besides
// collecting, it checks the form of the result: no epsilon arcs, equal labels on both sides, and
// no sequence spelled by two paths.
std::map<std::vector<int>, CW> CompactPaths(const CLat &clat) {
  std::map<std::vector<int>, CW> ans;
  std::vector<int> in;
  std::function<void(int, CW)> visit = [&](int s, CW w) {
    if (clat.Final(s) != CW::Zero()) {
      EXPECT_EQ(ans.count(in), 0u) << "two paths for one sequence";
      ans[in] = Times(w, clat.Final(s));
    }
    for (ArcIterator<CLat> aiter(clat, s); !aiter.Done(); aiter.Next()) {
      const CArc &arc = aiter.Value();
      EXPECT_NE(arc.ilabel, 0);
      EXPECT_EQ(arc.ilabel, arc.olabel);
      in.push_back(arc.ilabel);
      visit(arc.nextstate, Times(w, arc.weight));
      in.pop_back();
    }
  };
  // A lattice without a complete path may determinize to one without a start state, which yields
  // an empty map here.
  if (clat.Start() != kNoStateId) visit(clat.Start(), CW::One());
  return ans;
}

// An acyclic lattice: arcs go to higher states, words 0-3 on the input side
// (0 = epsilon), transition ids 0-4 on the output side, costs in halves.
Lat RandomLattice(std::mt19937 *rng) {
  // Multiples of one half from -1 to 4 are exact in float, as are their short sums, so equal path
  // costs compare as exactly equal and ties are detected reliably.
  std::uniform_int_distribution<int> num_states_dist(2, 7), label(0, 3), tid(0, 4), half(-2, 8),
      coin(0, 2);
  Lat lat;
  int n = num_states_dist(*rng);
  for (int s = 0; s < n; s++) lat.AddState();
  lat.SetStart(0);
  for (int s = 0; s < n; s++) {
    // The last state is final in each lattice; any other state is final with a chance of one in
    // three.
    if (s == n - 1 || coin(*rng) == 0) lat.SetFinal(s, LW(half(*rng) * 0.5F, half(*rng) * 0.5F));
    // Each pair of states gets zero to two parallel arcs, so the same word can lead to one state
    // with different outputs and costs. State 0 may end up with no way to a final state.
    for (int t = s + 1; t < n; t++)
      for (int k = coin(*rng); k > 0; k--)
        lat.AddArc(s, LArc(label(*rng), tid(*rng), LW(half(*rng) * 0.5F, half(*rng) * 0.5F), t));
  }
  return lat;
}

TEST(DeterminizeLatticeTest, OnePathPerSequenceWithItsBestWeightAndString) {
  std::mt19937 rng(7);
  for (int iter = 0; iter < 200; iter++) {
    Lat lat = RandomLattice(&rng);
    CLat clat;
    ASSERT_TRUE((DeterminizeLattice<LW, int32_t>(lat, &clat)));
    std::map<std::vector<int>, Best> expected = BestPerSequence(lat);
    std::map<std::vector<int>, CW> got = CompactPaths(clat);
    // Equal sizes together with the lookup of each expected key below show that the two sets of
    // sequences are the same.
    ASSERT_EQ(got.size(), expected.size()) << "iteration " << iter;
    for (const auto &entry : expected) {
      ASSERT_EQ(got.count(entry.first), 1u);
      const CW &w = got[entry.first];
      EXPECT_NEAR(w.Weight().Value1(), entry.second.weight.Weight().Value1(), 1e-4);
      EXPECT_NEAR(w.Weight().Value2(), entry.second.weight.Weight().Value2(), 1e-4);
      // With tied weights more than one string belongs to a best path, so the string is compared
      // only when the best weight is unique.
      if (!entry.second.tied) {
        EXPECT_EQ(w.String(), entry.second.weight.String());
      }
    }
  }
}

TEST(DeterminizeLatticeTest, ExpandedResultIsWhatConvertLatticeMakesOfTheCompactOne) {
  std::mt19937 rng(11);
  for (int iter = 0; iter < 100; iter++) {
    Lat lat = RandomLattice(&rng);
    CLat clat;
    ASSERT_TRUE((DeterminizeLattice<LW, int32_t>(lat, &clat)));
    for (bool invert : {false, true}) {
      Lat converted, expanded;
      ConvertLattice(clat, &converted, invert);
      ASSERT_TRUE((DeterminizeLattice<LW, int32_t>(lat, invert, &expanded)));
      // A tolerance of zero asks for identical weights, and Equal also compares state numbers and
      // arc order, so this is stricter than equivalence.
      EXPECT_TRUE(Equal(converted, expanded, 0.0F)) << "iteration " << iter << " invert " << invert;
    }
  }
}

TEST(LatticeStringRepositoryTest, EqualStringsAreOneEntryThroughGrowthAndRebuild) {
  typedef internal::LatticeStringRepository<int32_t> Repository;
  Repository repository;
  // The last label is i itself, so all strings differ, while the first two labels take only 7 * 13
  // = 91 combinations and give many shared prefixes.
  auto labels = [](int i) { return std::vector<int32_t>{i % 7, i % 13, i}; };
  // Enough strings to grow the table several times.
  const int kStrings = 2000;
  std::vector<Repository::StringId> ids;
  for (int i = 0; i < kStrings; i++) ids.push_back(repository.Concatenate(nullptr, labels(i)));
  const size_t size = repository.Size();
  for (int i = 0; i < kStrings; i++) {
    // Adding a string again must find the existing entry, so the ids match and Size stays as it
    // was.
    ASSERT_EQ(repository.Concatenate(nullptr, labels(i)), ids[i]);
    ASSERT_EQ(Repository::ToVector(ids[i]), labels(i));
  }
  EXPECT_EQ(repository.Size(), size);

  // Keeping the even strings keeps their prefixes and ids; the odd ones come
  // back as new entries, in the storage of the dropped ones.
  std::unordered_set<Repository::StringId> needed;
  std::set<std::vector<int32_t> > kept;
  for (int i = 0; i < kStrings; i += 2) {
    needed.insert(ids[i]);
    std::vector<int32_t> l = labels(i);
    // Each nonempty prefix counts as an entry. The even strings leave 7 + 91 + 1000 = 1098 of
    // them, which Size must report after the rebuild.
    for (size_t n = 1; n <= l.size(); n++)
      kept.insert(std::vector<int32_t>(l.begin(), l.begin() + n));
  }
  repository.Rebuild(needed);
  EXPECT_EQ(repository.Size(), kept.size());
  for (int i = 0; i < kStrings; i += 2)
    ASSERT_EQ(repository.Concatenate(nullptr, labels(i)), ids[i]);
  // Ids of odd strings were dropped by Rebuild, so only the contents are compared, not the old
  // ids.
  for (int i = 1; i < kStrings; i += 2)
    ASSERT_EQ(Repository::ToVector(repository.Concatenate(nullptr, labels(i))), labels(i));
  EXPECT_EQ(repository.Size(), size);
}

TEST(DeterminizeLatticeTest, GivesUpBeyondItsMemoryOrLoopLimit) {
  std::mt19937 rng(3);
  // Redraws until there are at least four sequences, so that the ten-byte limit is tested on a
  // lattice with real work in it.
  Lat lat = RandomLattice(&rng);
  while (BestPerSequence(lat).size() < 4) lat = RandomLattice(&rng);
  DeterminizeLatticeOptions tiny_memory;
  tiny_memory.max_mem = 10;
  CLat clat;
  EXPECT_FALSE((DeterminizeLattice<LW, int32_t>(lat, &clat, tiny_memory)));

  // An epsilon cycle of negative cost improves forever.
  Lat cyclic;
  for (int s = 0; s < 3; s++) cyclic.AddState();
  cyclic.SetStart(0);
  // Going from state 0 to 1 and back costs -1 in total and reads no input, so each round improves
  // both states and only max_loop ends the closure.
  cyclic.AddArc(0, LArc(0, 1, LW(-1, 0), 1));
  cyclic.AddArc(1, LArc(0, 2, LW(0, 0), 0));
  cyclic.AddArc(1, LArc(5, 3, LW(0, 0), 2));
  cyclic.SetFinal(2, LW::One());
  DeterminizeLatticeOptions loop_limit;
  loop_limit.max_loop = 1000;
  EXPECT_FALSE((DeterminizeLattice<LW, int32_t>(cyclic, &clat, loop_limit)));

  // An FST with no states is a success with an empty result, not a failure.
  Lat empty;
  EXPECT_TRUE((DeterminizeLattice<LW, int32_t>(empty, &clat)));
  EXPECT_EQ(clat.NumStates(), 0);
}

// Strings of equal length are ordered by the larger label at their first
// difference, whatever follows it.
TEST(LatticeStringRepositoryTest, CompareOrdersEqualLengthsByTheFirstDifference) {
  typedef internal::LatticeStringRepository<int32_t> Repository;
  Repository repository;
  struct Case {
    std::vector<int32_t> a, b;
    int expected;
  };
  // The last two cases differ in length: the shorter string wins, even when it is a prefix of the
  // other. In {1, 5, 2} against {1, 4, 9} the second label decides, 5 over 4, and the final 9 has
  // no effect.
  const std::vector<Case> cases = {
      {{1, 2, 3}, {1, 2, 3}, 0}, {{1, 2, 3}, {1, 2, 4}, -1}, {{2, 1, 1}, {1, 9, 9}, 1},
      {{1, 5, 2}, {1, 4, 9}, 1}, {{3, 1, 9}, {4, 9, 1}, -1}, {{7}, {6}, 1},
      {{1, 2}, {1, 2, 3}, 1},    {{1, 2, 3}, {9}, -1},
  };
  // Both sides get the same weight, so only the strings can decide.
  const LW w(1.0F, 2.0F);
  for (const Case &c : cases) {
    Repository::StringId a = repository.Concatenate(nullptr, c.a),
                         b = repository.Concatenate(nullptr, c.b);
    EXPECT_EQ(Repository::Compare(w, a, w, b), c.expected) << testing::PrintToString(c.a);
    EXPECT_EQ(Repository::Compare(w, b, w, a), -c.expected) << testing::PrintToString(c.a);
    // The repository's comparison must agree with the one on compact weights, which works on plain
    // vectors.
    EXPECT_EQ(Compare(CW(w, c.a), CW(w, c.b)), c.expected);
  }
}

// A successor found again through the last one asked of its parent is the
// one the table holds, also once Rebuild has dropped that last one.
TEST(LatticeStringRepositoryTest, RememberedSuccessorsAgreeWithTheTableAcrossRebuild) {
  typedef internal::LatticeStringRepository<int32_t> Repository;
  Repository repository;
  Repository::StringId a = repository.Successor(nullptr, 1);
  Repository::StringId ab = repository.Successor(a, 2);
  Repository::StringId ac = repository.Successor(a, 3);
  EXPECT_EQ(repository.Successor(a, 2), ab);  // through the table: ac was asked last
  EXPECT_EQ(repository.Successor(a, 2), ab);  // remembered
  EXPECT_NE(ab, ac);
  repository.Rebuild({ac});  // drops ab, the last successor asked of a
  // What remains is ac and its prefix a, since a kept string keeps its prefixes.
  EXPECT_EQ(repository.Size(), 2u);
  // If a still remembered the dropped ab, this call would return that entry and Size would stay at
  // 2.
  Repository::StringId ab_again = repository.Successor(repository.Successor(nullptr, 1), 2);
  EXPECT_EQ(repository.Size(), 3u);
  EXPECT_EQ(Repository::ToVector(ab_again), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(repository.Successor(a, 3), ac);
  EXPECT_EQ(repository.Successor(a, 2), ab_again);
}

}  // namespace
}  // namespace fst
