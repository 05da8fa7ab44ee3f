#include "lat/determinize-lattice-pruned.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace fst {
namespace {

typedef DeterminizeLatticeArc Arc;
typedef DeterminizeCompactLatticeArc CArc;
typedef LatticeWeightTpl<float> LW;
typedef VectorFst<Arc> Lat;
typedef VectorFst<CArc> CLat;

// A random acyclic lattice, words on the input side and transition ids on
// the output side; costs are multiples of 0.5 so sums are exact.
Lat RandomLattice(int seed) {
  std::mt19937 rng(seed);
  Lat lat;
  const int num_states = 8;
  for (int s = 0; s < num_states; s++) lat.AddState();
  lat.SetStart(0);
  for (int s = 0; s + 1 < num_states; s++) {
    for (int a = 0; a < 3; a++) {
      int target = s + 1 + static_cast<int>(rng() % std::min(3, num_states - s - 1));
      int word = rng() % 3 == 0 ? 0 : 1 + static_cast<int>(rng() % 3);
      lat.AddArc(s, Arc(word, 1 + rng() % 9, LW(0.5f * (rng() % 6), 0.5f * (rng() % 6)), target));
    }
  }
  lat.SetFinal(num_states - 1, LW::One());
  lat.SetFinal(num_states - 3, LW(1.0f, 0.5f));
  return lat;
}

struct Best {
  double cost;
  std::vector<int32_t> string;
  bool tied = false;  // another path has the same cost
};

// Best (cost, output string) of every input-label sequence, by enumeration.
std::map<std::vector<int32_t>, Best> BestPerSequence(const Lat &lat) {
  std::map<std::vector<int32_t>, Best> ans;
  std::vector<int32_t> words, string;
  std::function<void(int, LW)> visit = [&](int s, LW w) {
    if (lat.Final(s) != LW::Zero()) {
      LW total = Times(w, lat.Final(s));
      double cost = total.Value1() + total.Value2();
      auto found = ans.find(words);
      if (found == ans.end() || cost < found->second.cost)
        ans[words] = {cost, string};
      else if (cost == found->second.cost && string != found->second.string)
        found->second.tied = true;
    }
    for (ArcIterator<Lat> aiter(lat, s); !aiter.Done(); aiter.Next()) {
      const Arc &arc = aiter.Value();
      if (arc.ilabel) words.push_back(arc.ilabel);
      if (arc.olabel) string.push_back(arc.olabel);
      visit(arc.nextstate, Times(w, arc.weight));
      if (arc.ilabel) words.pop_back();
      if (arc.olabel) string.pop_back();
    }
  };
  visit(lat.Start(), LW::One());
  return ans;
}

std::map<std::vector<int32_t>, Best> CompactPaths(const CLat &clat) {
  std::map<std::vector<int32_t>, Best> ans;
  std::vector<int32_t> words, string;
  std::function<void(int, double)> visit = [&](int s, double cost) {
    auto final = clat.Final(s);
    if (final != CompactLatticeWeightTpl<LW, int32_t>::Zero()) {
      std::vector<int32_t> full = string;
      full.insert(full.end(), final.String().begin(), final.String().end());
      EXPECT_FALSE(ans.count(words));  // one path per word sequence
      ans[words] = {cost + final.Weight().Value1() + final.Weight().Value2(), full};
    }
    for (ArcIterator<CLat> aiter(clat, s); !aiter.Done(); aiter.Next()) {
      const CArc &arc = aiter.Value();
      words.push_back(arc.ilabel);
      size_t len = string.size();
      string.insert(string.end(), arc.weight.String().begin(), arc.weight.String().end());
      visit(arc.nextstate, cost + arc.weight.Weight().Value1() + arc.weight.Weight().Value2());
      string.resize(len);
      words.pop_back();
    }
  };
  if (clat.Start() != kNoStateId) visit(clat.Start(), 0.0);
  return ans;
}

TEST(DeterminizeLatticePrunedTest, KeepsBestPathOfEveryWordSequenceWithinBeam) {
  for (int seed = 1; seed <= 20; seed++) {
    SCOPED_TRACE(seed);
    Lat lat = RandomLattice(seed);
    std::map<std::vector<int32_t>, Best> expected = BestPerSequence(lat);
    double best = 1e30;
    for (const auto &e : expected) best = std::min(best, e.second.cost);
    for (double beam : {2.0, 100.0}) {
      CLat clat;
      ASSERT_TRUE(DeterminizeLatticePruned(lat, beam, &clat));
      // A deterministic acceptor without epsilons.
      for (int s = 0; s < clat.NumStates(); s++) {
        std::set<int> labels;
        for (ArcIterator<CLat> aiter(clat, s); !aiter.Done(); aiter.Next()) {
          EXPECT_NE(aiter.Value().ilabel, 0);
          EXPECT_EQ(aiter.Value().ilabel, aiter.Value().olabel);
          EXPECT_TRUE(labels.insert(aiter.Value().ilabel).second);
        }
      }
      std::map<std::vector<int32_t>, Best> found = CompactPaths(clat);
      for (const auto &e : found) {
        ASSERT_TRUE(expected.count(e.first));
        EXPECT_NEAR(e.second.cost, expected[e.first].cost, 1e-4);
        if (!expected[e.first].tied) {
          EXPECT_EQ(e.second.string, expected[e.first].string);
        }
      }
      for (const auto &e : expected) {
        if (e.second.cost <= best + beam) {
          EXPECT_TRUE(found.count(e.first));
        }
      }
    }
  }
}

TEST(DeterminizeLatticePrunedTest, ExpandedResultIsWhatConvertLatticeMakesOfTheCompactOne) {
  for (int seed = 0; seed < 20; seed++) {
    for (double beam : {1.0, 4.0, 100.0}) {
      Lat lat = RandomLattice(seed);
      CLat clat;
      Lat converted, expanded;
      DeterminizeLatticePruned(lat, beam, &clat);
      ConvertLattice(clat, &converted, false);
      DeterminizeLatticePruned(lat, beam, &expanded);
      EXPECT_TRUE(Equal(converted, expanded, 0.0F)) << "seed " << seed << " beam " << beam;
    }
  }
}

TEST(DeterminizeLatticePrunedTest, MemoryLimitReportsFailure) {
  Lat lat = RandomLattice(3);
  CLat clat;
  DeterminizeLatticePrunedOptions opts;
  opts.max_mem = 1;
  EXPECT_FALSE(DeterminizeLatticePruned(lat, 100.0, &clat, opts));
  Lat empty;
  EXPECT_TRUE(DeterminizeLatticePruned(empty, 10.0, &clat));
  EXPECT_EQ(clat.NumStates(), 0);
}

TEST(DeterminizeLatticePrunedTest, PruneLatticeKeepsPathsWithinBeam) {
  Lat lat = RandomLattice(5);
  std::map<std::vector<int32_t>, Best> before = BestPerSequence(lat);
  double best = 1e30;
  for (const auto &e : before) best = std::min(best, e.second.cost);
  ASSERT_TRUE(PruneLattice(1.5, &lat));
  std::map<std::vector<int32_t>, Best> after = BestPerSequence(lat);
  for (const auto &e : before) {
    if (e.second.cost <= best + 1.5) {
      ASSERT_TRUE(after.count(e.first));
      EXPECT_EQ(after[e.first].cost, e.second.cost);
    }
  }
  for (const auto &e : after) EXPECT_LE(e.second.cost, best + 1.5 + 1e-9);
}

// Transition ids 1.. in groups of three per phone: the first of a group
// enters the phone's first HMM state, even ids are self-loops.
struct ToyTransitions {
  int32_t TransitionIdToHmmState(int32_t tid) const { return (tid - 1) % 3; }
  bool IsSelfLoop(int32_t tid) const { return tid % 2 == 0; }
  int32_t TransitionIdToPhone(int32_t tid) const { return 1 + (tid - 1) / 3; }
};

// The one-copy build must match the in-place passes arc for arc, including
// the order std::sort leaves tied arcs in (states with many equal labels).
TEST(DeterminizeLatticePrunedTest, PhoneLatticeMatchesInvertSortAndInsertPhones) {
  for (int seed = 0; seed < 4; seed++) {
    std::mt19937 rng(seed);
    Lat raw;  // transition ids in, words out
    const int num_states = 6;
    for (int s = 0; s < num_states; s++) raw.AddState();
    raw.SetStart(0);
    for (int s = 0; s + 1 < num_states; s++) {
      for (int a = 0; a < 40; a++) {
        int target = s + 1 + static_cast<int>(rng() % (num_states - s - 1));
        int word = rng() % 2 == 0 ? 0 : 1 + static_cast<int>(rng() % 2);
        raw.AddArc(s, Arc(static_cast<int>(rng() % 7), word, LW(0.5f * a, 0.0f), target));
      }
    }
    raw.SetFinal(num_states - 1, LW(0.5f, 1.0f));
    ToyTransitions trans;
    Lat expected(raw);
    Invert(&expected);
    ArcSort(&expected, ILabelCompare<Arc>());
    int32_t expected_first = internal::InsertPhoneSymbols(trans, &expected);
    int32_t first_phone = 0;
    TopSortedLattice built = internal::BuildPhoneLattice(trans, raw, &first_phone);
    EXPECT_EQ(first_phone, expected_first);
    ASSERT_EQ(built.NumStates(), expected.NumStates()) << "seed " << seed;
    EXPECT_EQ(built.Start(), expected.Start());
    for (int s = 0; s < expected.NumStates(); s++) {
      EXPECT_EQ(built.Final(s), expected.Final(s));
      ASSERT_EQ(built.NumArcs(s), expected.NumArcs(s));
      ArcIterator<Lat> want(expected, s);
      for (ArcIterator<TopSortedLattice> got(built, s); !got.Done(); got.Next(), want.Next()) {
        const Arc &g = got.Value(), &w = want.Value();
        EXPECT_TRUE(g.ilabel == w.ilabel && g.olabel == w.olabel && g.weight == w.weight &&
                    g.nextstate == w.nextstate)
            << "seed " << seed << " state " << s;
      }
    }
  }
}

// The phone pass hands its result on as flat arrays: the outcome must be the
// one of the two passes written through a VectorFst.
TEST(DeterminizeLatticePrunedTest, PhoneThenWordsMatchesBothPassesThroughAVectorFst) {
  ToyTransitions trans;
  for (int seed = 0; seed < 10; seed++) {
    for (double beam : {1.0, 100.0}) {
      for (bool word_determinize : {true, false}) {
        DeterminizeLatticePhonePrunedOptions opts;
        opts.word_determinize = word_determinize;
        const DeterminizeLatticePrunedOptions pass_opts = internal::PrunedOptionsOf(opts);
        Lat lat = RandomLattice(seed);
        Lat with_phones(lat);
        int32_t first_phone = internal::InsertPhoneSymbols(trans, &with_phones);
        Lat phone_det;
        bool expected_ans =
            DeterminizeLatticePruned(TopSortedLattice(with_phones), beam, &phone_det, pass_opts);
        TopSortedLattice word_input(phone_det, first_phone);
        CLat expected;
        if (word_determinize)
          expected_ans =
              DeterminizeLatticePruned(word_input, beam, &expected, pass_opts) && expected_ans;
        else
          ConvertLattice(word_input, &expected, false);

        CLat got;
        EXPECT_EQ(DeterminizeLatticePhonePruned(trans, &lat, beam, &got, opts), expected_ans);
        EXPECT_TRUE(Equal(got, expected, 0.0F))
            << "seed " << seed << " beam " << beam << " word_determinize " << word_determinize;
      }
    }
  }
}

// A search cut short by a limit writes the arcs of the tasks it processed
// and nothing else.
TEST(DeterminizeLatticePrunedTest, SearchStoppedByALimitWritesOnlyTheArcsItMade) {
  for (int seed = 0; seed < 10; seed++) {
    for (int max_arcs : {1, 2, 4, 8}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " max_arcs " << max_arcs);
      Lat lat = RandomLattice(seed);
      DeterminizeLatticePrunedOptions opts;
      opts.max_arcs = max_arcs;
      CLat clat;
      Lat expanded, converted;
      DeterminizeLatticePruned(lat, 100.0, &clat, opts);
      DeterminizeLatticePruned(lat, 100.0, &expanded, opts);
      ConvertLattice(clat, &converted, false);
      EXPECT_TRUE(Equal(converted, expanded, 0.0F));
      for (int s = 0; s < clat.NumStates(); s++) {
        std::set<int> labels;
        for (ArcIterator<CLat> aiter(clat, s); !aiter.Done(); aiter.Next()) {
          const CArc &arc = aiter.Value();
          EXPECT_NE(arc.ilabel, 0);
          EXPECT_TRUE(labels.insert(arc.ilabel).second);
          EXPECT_LT(arc.nextstate, clat.NumStates());
          EXPECT_NE(arc.weight, CArc::Weight::Zero());
        }
      }
    }
  }
}

}  // namespace
}  // namespace fst
