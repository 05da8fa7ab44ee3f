#include "nbest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "fstext/fstext-utils.h"
#include "lattice_test_util.h"

namespace speech_engine {
namespace {

// n paths with word i + 1 on path i, costs in a shuffled order.
kaldi::Lattice PathsWithCosts(int n) {
  std::vector<std::vector<testing::PathArc> > paths;
  for (int i = 0; i < n; i++) {
    float cost = static_cast<float>((i * 7) % n);
    paths.push_back({{100 + i, i + 1, cost, 0.5F}, {200 + i, 0, 0.25F, cost}});
  }
  return testing::LatticeOfPaths(paths);
}

TEST(NbestTest, BestPathsFirstAsSeparateLinearLattices) {
  for (int n : {5, 40}) {
    std::vector<LatticePath> paths = Nbest(PathsWithCosts(n));
    ASSERT_EQ(paths.size(), static_cast<size_t>(std::min(n, 32))) << n;
    for (size_t k = 0; k < paths.size(); k++) {
      std::vector<kaldi::int32> ilabels, olabels;
      kaldi::LatticeWeight w;
      ASSERT_TRUE(fst::GetLinearSymbolSequence(paths[k].ToLattice(), &ilabels, &olabels, &w));
      // The k-th best has cost k on both sides; find its path by its word.
      ASSERT_EQ(olabels.size(), 1u);
      int i = olabels[0] - 1;
      EXPECT_EQ((i * 7) % n, static_cast<int>(k));
      EXPECT_EQ(ilabels, (std::vector<kaldi::int32>{100 + i, 200 + i}));
      EXPECT_EQ(w, kaldi::LatticeWeight(k + 0.25F, k + 0.5F));
    }
  }
  EXPECT_TRUE(Nbest(kaldi::Lattice()).empty());
}

// Nbest(lattice) against fst::ShortestPath's 32-shortest-path lattice split into
// linear lattices: the same paths in the same order, every weight bit for
// bit.
void ExpectSameAsShortestPath(const kaldi::Lattice &lattice, const std::string &name) {
  kaldi::Lattice shortest;
  fst::ShortestPath(lattice, &shortest, 32, false, false, kaldi::LatticeWeight::Zero(),
                    fst::kNoStateId, 1e-6F);
  std::vector<kaldi::Lattice> want;
  fst::ConvertNbestToVector(shortest, &want);
  std::vector<LatticePath> got = Nbest(lattice);
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t k = 0; k < got.size(); k++) {
    EXPECT_TRUE(fst::Equal(got[k].ToLattice(), want[k], 0.0F)) << name << " path " << k;
    std::vector<kaldi::int32> olabels;
    kaldi::LatticeWeight w;
    ASSERT_TRUE((fst::GetLinearSymbolSequence<kaldi::LatticeArc, kaldi::int32>(want[k], nullptr,
                                                                               &olabels, &w)));
    EXPECT_EQ(got[k].Words(), olabels) << name << " path " << k;
    EXPECT_EQ(got[k].TotalWeight(), w) << name << " path " << k;
  }
}

// Paths that share states, an empty path (the start state final), ties
// within the search's tolerance, states off every path, cycles and more
// paths than are kept.
TEST(NbestTest, SameAsTheShortestPathLattice) {
  kaldi::Lattice shared =
      testing::LatticeOfPaths({{{1, 5, 0.1F, 2.7F}, {2, 0, 1.3F, -0.2F}, {3, 6, 0.3F, 0.9F}},
                               {{4, 6, 1.7F, 0.3F}},
                               {{5, 0, 0.7F, 0.11F}, {6, 5, 0.6F, 1.9F}}});
  const kaldi::Lattice::StateId side = shared.AddState();
  shared.AddArc(0, kaldi::LatticeArc(7, 5, kaldi::LatticeWeight(0.37F, 0.21F), side));
  shared.AddArc(side, kaldi::LatticeArc(8, 0, kaldi::LatticeWeight(0.5F, 0.5F), 2));
  shared.AddArc(side, kaldi::LatticeArc(9, 7, kaldi::LatticeWeight(0.25F, 1.5F), 4));
  shared.SetFinal(0, kaldi::LatticeWeight(3.3F, 1.1F));
  ExpectSameAsShortestPath(shared, "shared");

  std::mt19937 random(20270103);
  const float costs[] = {0.0F, 0.5F, 0.5F + 1e-7F, 1.0F, 1.25F, -0.25F};
  auto cost = [&]() {
    return random() % 4 == 0 ? std::uniform_real_distribution<float>(0.0F, 3.0F)(random)
                             : costs[random() % 6];
  };
  for (int trial = 0; trial < 300; trial++) {
    kaldi::Lattice lattice;
    const int num_states = 1 + static_cast<int>(random() % 12);
    for (int s = 0; s < num_states; s++) lattice.AddState();
    lattice.SetStart(static_cast<int>(random() % 2 == 0 ? 0 : random() % num_states));
    const bool cyclic = trial % 5 == 0;
    for (int s = 0; s < num_states; s++) {
      const int num_arcs = static_cast<int>(random() % 4);
      for (int a = 0; a < num_arcs; a++) {
        const int next = cyclic ? static_cast<int>(random() % num_states)
                                : s + 1 + static_cast<int>(random() % (num_states - s));
        if (next >= num_states) continue;
        const float graph = cost(), acoustic = cost();
        // Cycles of negative cost have no shortest paths.
        lattice.AddArc(
            s, kaldi::LatticeArc(1 + s, static_cast<int>(random() % 3),
                                 kaldi::LatticeWeight(cyclic ? std::fabs(graph) : graph,
                                                      cyclic ? std::fabs(acoustic) : acoustic),
                                 next));
      }
      if (random() % 3 == 0 || s == num_states - 1)
        lattice.SetFinal(s, kaldi::LatticeWeight(cost(), cost()));
    }
    ExpectSameAsShortestPath(lattice, "trial " + std::to_string(trial));
  }
}

// The search's queue follows what the lattice is known to be: sorted,
// acyclic, unweighted or nothing. The same lattices, with what is known
// about them changed, give the same paths as fst::ShortestPath then too.
TEST(NbestTest, SameAsTheShortestPathLatticeWhateverItsKnownProperties) {
  const uint64_t kQueueProperties = fst::kAcyclic | fst::kCyclic | fst::kTopSorted |
                                    fst::kNotTopSorted | fst::kUnweighted | fst::kWeighted;
  std::mt19937 random(20270104);
  const float costs[] = {0.0F, 0.0F, 0.5F, 0.5F + 1e-7F, 1.0F};
  for (int trial = 0; trial < 200; trial++) {
    // Forward arcs between states numbered out of order, now and then a
    // loop, and now and then only weights of One.
    const int num_states = 2 + static_cast<int>(random() % 10);
    std::vector<int> number(num_states);
    std::iota(number.begin(), number.end(), 0);
    std::shuffle(number.begin(), number.end(), random);
    const bool cyclic = trial % 7 == 0, unweighted = trial % 5 == 0;
    kaldi::Lattice lattice;
    for (int s = 0; s < num_states; s++) lattice.AddState();
    lattice.SetStart(number[0]);
    for (int s = 0; s < num_states; s++) {
      for (int a = static_cast<int>(random() % 4); a > 0; a--) {
        const int next = cyclic ? static_cast<int>(random() % num_states)
                                : s + 1 + static_cast<int>(random() % (num_states - s));
        if (next >= num_states) continue;
        const kaldi::LatticeWeight weight =
            unweighted ? kaldi::LatticeWeight::One()
                       : kaldi::LatticeWeight(costs[random() % 5], costs[random() % 5]);
        lattice.AddArc(number[s], kaldi::LatticeArc(1 + s, static_cast<int>(random() % 3), weight,
                                                    number[next]));
      }
      if (random() % 3 == 0 || s == num_states - 1)
        lattice.SetFinal(number[s], kaldi::LatticeWeight(costs[random() % 5], 0.25F));
    }
    const std::string name = "trial " + std::to_string(trial);
    ExpectSameAsShortestPath(lattice, name + " as built");
    lattice.SetProperties(0, kQueueProperties);
    ExpectSameAsShortestPath(lattice, name + " with nothing known");
    lattice.SetProperties(cyclic ? fst::kCyclic : fst::kAcyclic, kQueueProperties);
    ExpectSameAsShortestPath(lattice, name + " known acyclic or cyclic");
    if (unweighted) {
      lattice.SetProperties(fst::kUnweighted, kQueueProperties);
      ExpectSameAsShortestPath(lattice, name + " known unweighted");
    }
  }
}

}  // namespace
}  // namespace speech_engine
