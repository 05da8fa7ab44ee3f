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
      // Arcs lead only to higher-numbered states, at most three ahead, so the lattice is
      // topologically sorted as determinization requires. The modulus shrinks near the end but
      // never reaches zero: state 5 can go to 6 or 7, and state 6 only to 7.
      int target = s + 1 + static_cast<int>(rng() % std::min(3, num_states - s - 1));
      int word = rng() % 3 == 0 ? 0 : 1 + static_cast<int>(rng() % 3);
      lat.AddArc(s, Arc(word, 1 + rng() % 9, LW(0.5f * (rng() % 6), 0.5f * (rng() % 6)), target));
    }
  }
  lat.SetFinal(num_states - 1, LW::One());
  // A second final state, 5, with a cost of its own (1.0 + 0.5) lets paths end early and exercises
  // final weights that are not One.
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
  // Depth-first walk in which words and string are shared by all levels of the recursion. Each arc
  // pushes its labels before the call and pops them afterwards, so both again describe the path to
  // s when the next arc is tried.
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

// Reads a compact lattice into the same form as BestPerSequence, joining the string pieces on the
// arcs and the final weight. A result without a start state gives an empty map.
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

// What pruned determinization keeps of a lattice whose best paths are
// expected: each word sequence found has its best cost and, barring ties,
// that path's string; each sequence within beam of the best is found.
void ExpectBestPathsWithinBeam(const std::map<std::vector<int32_t>, Best> &expected,
                               const std::map<std::vector<int32_t>, Best> &found, double beam) {
  double best = 1e30;
  for (const auto &e : expected) best = std::min(best, e.second.cost);
  for (const auto &e : found) {
    auto want = expected.find(e.first);
    ASSERT_TRUE(want != expected.end());
    EXPECT_NEAR(e.second.cost, want->second.cost, 1e-4);
    if (!want->second.tied) {
      EXPECT_EQ(e.second.string, want->second.string);
    }
  }
  for (const auto &e : expected) {
    if (e.second.cost <= best + beam) {
      EXPECT_TRUE(found.count(e.first));
    }
  }
}

TEST(DeterminizeLatticePrunedTest, KeepsBestPathOfEveryWordSequenceWithinBeam) {
  for (int seed = 1; seed <= 20; seed++) {
    SCOPED_TRACE(seed);
    Lat lat = RandomLattice(seed);
    std::map<std::vector<int32_t>, Best> expected = BestPerSequence(lat);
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
      ExpectBestPathsWithinBeam(expected, CompactPaths(clat), beam);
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
  // One byte is too little for any search, so the limit must stop it before the beam is covered.
  opts.max_mem = 1;
  EXPECT_FALSE(DeterminizeLatticePruned(lat, 100.0, &clat, opts));
  Lat empty;
  // An empty input is a success, not a failure. Reusing clat also checks that nothing from the
  // previous call stays in it.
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
    // Pruning may drop paths but not alter weights, and the costs are exact multiples of 0.5, so
    // exact equality can be asked of the survivors.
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
    FlatLattice built = internal::BuildPhoneLattice(trans, raw, &first_phone);
    EXPECT_EQ(first_phone, expected_first);
    ASSERT_EQ(built.NumStates(), expected.NumStates()) << "seed " << seed;
    EXPECT_EQ(built.Start(), expected.Start());
    for (int s = 0; s < expected.NumStates(); s++) {
      EXPECT_EQ(built.Final(s), expected.Final(s));
      ASSERT_EQ(built.NumArcs(s), expected.NumArcs(s));
      ArcIterator<Lat> want(expected, s);
      for (ArcIterator<FlatLattice> got(built, s); !got.Done(); got.Next(), want.Next()) {
        const Arc &g = got.Value(), &w = want.Value();
        EXPECT_TRUE(g.ilabel == w.ilabel && g.olabel == w.olabel && g.weight == w.weight &&
                    g.nextstate == w.nextstate)
            << "seed " << seed << " state " << s;
      }
    }
  }
}

// Each setting of the two passes, through the function and through the
// wrapper. A word pass gives a deterministic acceptor without epsilons, one
// path per word sequence within the beam with its best cost and alignment.
// The phone pass alone gives the same best costs and alignments, on paths
// that are deterministic on words and phones together, so arcs that only
// carried a phone are left as epsilons. With neither, the lattice is copied.
TEST(DeterminizeLatticePrunedTest, PhoneAndWordPassSettings) {
  enum Outcome { kWordDeterminized, kPhonesOnly, kCopied };
  struct Setting {
    bool phone_determinize, word_determinize;
    Outcome outcome;
  };
  const Setting settings[] = {{true, true, kWordDeterminized},
                              {false, true, kWordDeterminized},
                              {true, false, kPhonesOnly},
                              {false, false, kCopied}};
  const ToyTransitions trans;
  for (const Setting &setting : settings) {
    SCOPED_TRACE(::testing::Message()
                 << "phone " << setting.phone_determinize << " word " << setting.word_determinize);
    DeterminizeLatticePhonePrunedOptions opts;
    opts.phone_determinize = setting.phone_determinize;
    opts.word_determinize = setting.word_determinize;
    bool any_epsilon = false;
    for (int seed = 1; seed <= 20; seed++) {
      for (double beam : {2.0, 100.0}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " beam " << beam);
        Lat lat = RandomLattice(seed);
        ArcSort(&lat, ILabelCompare<Arc>());
        Lat raw(lat), input(lat);
        Invert(&raw);
        CLat clat, wrapped;
        ASSERT_TRUE(DeterminizeLatticePhonePruned(trans, &input, beam, &clat, opts));
        // The wrapper, on the raw form, gives the same lattice connected.
        ASSERT_TRUE(DeterminizeLatticePhonePrunedWrapper(trans, &raw, beam, &wrapped, opts));
        CLat connected(clat);
        Connect(&connected);
        EXPECT_TRUE(Equal(wrapped, connected, 0.0F));
        if (setting.outcome == kCopied) {
          CLat copy;
          ConvertLattice(lat, &copy, false);
          EXPECT_TRUE(Equal(clat, copy, 0.0F));
          continue;
        }
        for (int s = 0; s < clat.NumStates(); s++) {
          std::set<int> labels;
          for (ArcIterator<CLat> aiter(clat, s); !aiter.Done(); aiter.Next()) {
            const CArc &arc = aiter.Value();
            EXPECT_EQ(arc.ilabel, arc.olabel);
            any_epsilon = any_epsilon || arc.ilabel == 0;
            if (setting.outcome == kWordDeterminized) {
              EXPECT_NE(arc.ilabel, 0);
              EXPECT_TRUE(labels.insert(arc.ilabel).second);
            }
          }
        }
        Lat expanded;
        ConvertLattice(clat, &expanded, false);
        ExpectBestPathsWithinBeam(BestPerSequence(lat), BestPerSequence(expanded), beam);
      }
    }
    EXPECT_EQ(any_epsilon, setting.outcome == kPhonesOnly);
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
        bool expected_ans = DeterminizeLatticePruned(FlatLattice::TopSortedCopy(with_phones), beam,
                                                     &phone_det, pass_opts);
        const FlatLattice word_input = FlatLattice::TopSortedCopy(phone_det, first_phone);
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
