/*
 * Checks the lattice decoders against answers reached another way: a brute-force search, a graph
 * expanded by hand, or costs summed by hand. A typical test wraps a table of log-likelihoods in a
 * TableDecodable, then calls InitDecoding, AdvanceDecoding and, where the finished lattice is
 * wanted, FinalizeDecoding. The result is flattened into a map from label sequences to total cost
 * (Value1 plus Value2), so that comparisons do not depend on how states are numbered.
 */
#include "decoder-ext/decoder/lattice-faster-decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "decoder-ext/decoder/decoder-test-util.h"
#include "decoder-ext/decoder/lattice-faster-online-decoder.h"
#include "fstext/grammar-fst.h"

namespace kaldi {
namespace {

typedef fst::VectorFst<fst::StdArc> Graph;

// Best cost of every word sequence over all graph paths that consume exactly
// the decodable's frames; final costs count if some final state is
// reachable at the end, as the decoder does.
std::map<std::vector<int32>, double> ExhaustiveWordCosts(
    const Graph &g, const std::vector<std::vector<BaseFloat> > &loglikes) {
  // Which map to return is known only after the whole search, since one path ending in a final
  // state rules out those that do not.
  std::map<std::vector<int32>, double> with_final, without_final;
  std::vector<int32> words;
  // Depth-first search with one shared words vector, which holds the labels of the current path
  // because each push is undone after the recursive call. An epsilon arc leaves frame unchanged,
  // so a graph with an epsilon cycle would recurse without end.
  std::function<void(int, int, double)> visit = [&](int s, int frame, double cost) {
    if (frame == static_cast<int>(loglikes.size())) {
      auto keep = [&](std::map<std::vector<int32>, double> *m, double c) {
        auto found = m->find(words);
        if (found == m->end() || c < found->second) (*m)[words] = c;
      };
      keep(&without_final, cost);
      if (g.Final(s) != fst::TropicalWeight::Zero()) keep(&with_final, cost + g.Final(s).Value());
    }
    // The arcs are tried even after the last frame, since epsilon arcs there may still add words
    // or lead to a final state. Skipping emitting arcs at that point also keeps loglikes[frame] in
    // range.
    for (fst::ArcIterator<Graph> aiter(g, s); !aiter.Done(); aiter.Next()) {
      const fst::StdArc &arc = aiter.Value();
      if (arc.ilabel != 0 && frame == static_cast<int>(loglikes.size())) continue;
      if (arc.olabel != 0) words.push_back(arc.olabel);
      // Log-likelihoods are subtracted to make costs: weight 1.0 with log-likelihood -1 adds 2.0.
      // The input label is used directly as the column.
      double c = cost + arc.weight.Value() - (arc.ilabel != 0 ? loglikes[frame][arc.ilabel] : 0);
      visit(arc.nextstate, frame + (arc.ilabel != 0), c);
      if (arc.olabel != 0) words.pop_back();
    }
  };
  visit(g.Start(), 0, 0.0);
  return with_final.empty() ? without_final : with_final;
}

std::map<std::vector<int32>, double> WordCosts(const CompactLattice &clat) {
  Lattice lat;
  fst::ConvertLattice(clat, &lat);
  std::map<std::vector<int32>, double> ans;
  // Assignment keeps the last path read for a word sequence, so this relies on the compact lattice
  // holding each sequence once.
  for (const LinearPath &path : NBestPaths(lat, 100000))
    ans[path.olabels] = path.weight.Value1() + path.weight.Value2();
  return ans;
}

LatticeFasterDecoderConfig WideConfig(BaseFloat lattice_beam) {
  LatticeFasterDecoderConfig config;
  // A beam this wide takes beam pruning out of play on the small test graphs, leaving lattice_beam
  // to decide which alternatives survive.
  config.beam = 1000;
  config.lattice_beam = lattice_beam;
  return config;
}

TEST(LatticeFasterDecoderTest, BestPathAndLatticeMatchExhaustiveSearch) {
  const BaseFloat lattice_beam = 4.0;
  for (int seed = 1; seed <= 6; seed++) {
    SCOPED_TRACE(seed);
    Graph g = RandomDecodingGraph(seed, 6, 8, 4);
    std::vector<std::vector<BaseFloat> > loglikes = RandomLoglikes(seed, 5, 8);
    std::map<std::vector<int32>, double> expected = ExhaustiveWordCosts(g, loglikes);
    ASSERT_FALSE(expected.empty());
    double best = expected.begin()->second;
    for (const auto &entry : expected) best = std::min(best, entry.second);

    TableDecodable decodable(loglikes);
    LatticeFasterOnlineDecoderTpl<Graph> decoder(g, WideConfig(lattice_beam));
    decoder.InitDecoding();
    decoder.AdvanceDecoding(&decodable);
    decoder.FinalizeDecoding();

    Lattice best_path;
    ASSERT_TRUE(decoder.GetBestPath(&best_path));  // by traceback
    LinearPath traced = FollowPath(best_path, best_path.Start(), LinearPath());
    EXPECT_NEAR(traced.weight.Value1() + traced.weight.Value2(), best, 1e-3);
    EXPECT_EQ(traced.ilabels.size(), loglikes.size());
    // The qualifier is needed because the online decoder's own GetBestPath hides the base version.
    ASSERT_TRUE(decoder.Base::GetBestPath(&best_path));  // through the raw lattice
    LinearPath shortest = FollowPath(best_path, best_path.Start(), LinearPath());
    EXPECT_NEAR(shortest.weight.Value1() + shortest.weight.Value2(), best, 1e-3);

    CompactLattice clat;
    ASSERT_TRUE(decoder.GetLattice(&clat));
    std::map<std::vector<int32>, double> found = WordCosts(clat);
    for (const auto &entry : expected) {
      // Sequences within 1e-3 of the beam's edge are left out, as rounding could decide either
      // way. With best 10 and beam 4, only costs up to 13.999 must be found.
      if (entry.second > best + lattice_beam - 1e-3) continue;
      ASSERT_TRUE(found.count(entry.first));
      EXPECT_NEAR(found[entry.first], entry.second, 1e-3);
    }
    // The other direction: a lattice may keep sequences from beyond the beam, but each one must
    // exist in the graph at its true best cost.
    for (const auto &entry : found) {
      ASSERT_TRUE(expected.count(entry.first));
      EXPECT_NEAR(entry.second, expected[entry.first], 1e-3);
    }
  }
}

// Raw-lattice paths of a finalized decoder, (transition ids, words) -> cost.
PathCosts FinalRawPaths(const Graph &g, const std::vector<std::vector<BaseFloat> > &loglikes,
                        const LatticeFasterDecoderConfig &config) {
  TableDecodable decodable(loglikes);
  LatticeFasterDecoder decoder(g, config);
  decoder.InitDecoding();
  decoder.AdvanceDecoding(&decodable);
  decoder.FinalizeDecoding();
  Lattice raw;
  // EXPECT rather than ASSERT, because ASSERT_TRUE returns without a value and so compiles only in
  // void functions.
  EXPECT_TRUE(decoder.GetRawLattice(&raw));
  PathCosts paths;
  for (const LinearPath &path : NBestPaths(raw, 300))
    paths[{path.ilabels, path.olabels}] = path.weight.Value1() + path.weight.Value2();
  return paths;
}

TEST(LatticeFasterDecoderTest, ResultDoesNotDependOnPruneInterval) {
  for (int seed = 1; seed <= 4; seed++) {
    SCOPED_TRACE(seed);
    Graph g = RandomDecodingGraph(seed, 30, 20, 6);
    std::vector<std::vector<BaseFloat> > loglikes = RandomLoglikes(seed, 40, 20);
    LatticeFasterDecoderConfig config;
    // Tight limits, unlike those of WideConfig, let token pruning take part, so the two runs could
    // diverge if lattice pruning disturbed the search.
    config.beam = 10;
    config.max_active = 20;
    config.min_active = 5;
    config.lattice_beam = 3;
    config.prune_interval = 1;
    PathCosts often = FinalRawPaths(g, loglikes, config);
    // The interval exceeds the 40 frames, so pruning back through the lattice is left to
    // FinalizeDecoding.
    config.prune_interval = 1000;
    PathCosts never = FinalRawPaths(g, loglikes, config);
    ASSERT_FALSE(often.empty());
    EXPECT_EQ(often.size(), never.size());
    for (const auto &entry : often) {
      ASSERT_TRUE(never.count(entry.first));
      EXPECT_NEAR(entry.second, never[entry.first], 1e-4);
    }
  }
}

TEST(LatticeFasterDecoderTest, RawLatticeStructureAndFinalWeights) {
  // 0 -1-> 1 -2-> 2, and 0 -3-> 3 (a dead end); state 2 is final with 0.5.
  Graph g;
  for (int s = 0; s < 4; s++) g.AddState();
  g.SetStart(0);
  g.AddArc(0, fst::StdArc(1, 7, 1.0, 1));
  g.AddArc(0, fst::StdArc(3, 0, 0.25, 3));
  g.AddArc(1, fst::StdArc(2, 0, 2.0, 2));
  // The self-loop keeps state 3 active on frame 2, so that a non-final token stands beside state 2
  // there.
  g.AddArc(3, fst::StdArc(3, 0, 0.0, 3));
  g.SetFinal(2, 0.5);
  std::vector<std::vector<BaseFloat> > loglikes = {{0, -1, -2, -0.5}, {0, -1, -1.5, -2}};

  struct Case {
    int frames;
    bool use_final_probs;
    int expected_finals;  // last-frame states with a final weight
    BaseFloat final_value1;
  };
  // Frame 1 has no final state active: every last-frame state is final with
  // One. Frame 2 reaches state 2: only it is final, with its final cost,
  // unless final costs are not used.
  for (const Case &c : {Case{1, true, 2, 0.0}, Case{2, true, 1, 0.5}, Case{2, false, 2, 0.0}}) {
    SCOPED_TRACE(c.frames * 10 + c.use_final_probs);
    TableDecodable decodable(loglikes);
    // Limits decoding to the first c.frames rows. After one frame states 1 and 3 are active, after
    // two frames states 2 and 3, hence two finals whenever final costs play no part.
    decodable.SetFramesReady(c.frames);
    LatticeFasterDecoder decoder(g, WideConfig(100));
    decoder.InitDecoding();
    decoder.AdvanceDecoding(&decodable);
    EXPECT_EQ(decoder.NumFramesDecoded(), c.frames);
    Lattice raw;
    // The decoder must not be finalized here, as asking for a lattice without final costs is an
    // error after FinalizeDecoding.
    ASSERT_TRUE(decoder.GetRawLattice(&raw, c.use_final_probs));
    EXPECT_EQ(raw.Start(), 0);
    int finals = 0;
    for (int s = 0; s < raw.NumStates(); s++) {
      if (raw.Final(s) != LatticeWeight::Zero()) {
        finals++;
        EXPECT_EQ(raw.Final(s), LatticeWeight(c.final_value1, 0));
      }
      for (fst::ArcIterator<Lattice> aiter(raw, s); !aiter.Done(); aiter.Next()) {
        const LatticeArc &arc = aiter.Value();
        EXPECT_GT(arc.nextstate, s);  // topologically sorted
        if (arc.ilabel == 0) {
          EXPECT_EQ(arc.weight.Value2(), 0);
        }
      }
    }
    EXPECT_EQ(finals, c.expected_finals);
  }
  // Emitting arcs carry the unshifted acoustic cost.
  TableDecodable decodable(loglikes);
  LatticeFasterDecoder decoder(g, WideConfig(100));
  decoder.InitDecoding();
  decoder.AdvanceDecoding(&decodable);
  Lattice raw;
  decoder.GetRawLattice(&raw);
  PathCosts paths = AllPaths(raw);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths.begin()->first.first, (std::vector<int32>{1, 2}));
  // Per frame, graph cost plus negated log-likelihood: 1.0 + 1 and 2.0 + 1.5, then the final cost
  // 0.5, together 6.0.
  EXPECT_NEAR(paths.begin()->second, 1.0 + 1 + 2.0 + 1.5 + 0.5, 1e-5);
}

TEST(LatticeFasterDecoderTest, AdvanceDecodingHonoursFrameLimit) {
  Graph g = RandomDecodingGraph(3, 5, 4, 2);
  struct Case {
    int32 max_num_frames, expected;
  };
  // The limit counts the frames of one call, not the total. After 3 frames, a limit of 4 gives 7,
  // 0 adds none, -1 means no limit, and 20 stops at the 10 frames available.
  for (const Case &c : {Case{-1, 10}, Case{0, 3}, Case{4, 7}, Case{20, 10}}) {
    TableDecodable decodable(RandomLoglikes(3, 10, 4));
    LatticeFasterDecoder decoder(g, WideConfig(5));
    decoder.InitDecoding();
    decoder.AdvanceDecoding(&decodable, 3);
    decoder.AdvanceDecoding(&decodable, c.max_num_frames);
    EXPECT_EQ(decoder.NumFramesDecoded(), c.expected) << c.max_num_frames;
  }
}

// Paths of the finalized raw lattice of a decoder over any graph type.
template <class FST>
PathCosts DecodedPaths(const FST &graph, const std::vector<std::vector<BaseFloat> > &loglikes) {
  TableDecodable decodable(loglikes);
  LatticeFasterOnlineDecoderTpl<FST> decoder(graph, WideConfig(100));
  decoder.InitDecoding();
  decoder.AdvanceDecoding(&decodable);
  decoder.FinalizeDecoding();
  Lattice raw;
  EXPECT_TRUE(decoder.GetRawLattice(&raw));
  PathCosts paths;
  for (const LinearPath &path : NBestPaths(raw, 100))
    paths[{path.ilabels, path.olabels}] = path.weight.Value1() + path.weight.Value2();
  return paths;
}

TEST(LatticeFasterDecoderTest, GrammarFstDecodesLikeItsStaticExpansion) {
  const int32 offset = 20, hint = 24;
  // Packs a nonterminal and a left-context phone into one input label; phones must stay below
  // 1000. For example, label(hint, 5) is kNontermBigNumber + 24005.
  auto label = [&](int32 nonterminal, int32 phone) {
    return static_cast<int32>(fst::kNontermBigNumber) + nonterminal * 1000 + phone;
  };
  // Top graph: a word loop (tid 1 / word 1) that may call the hint
  // nonterminal after phone 5 or 6 and goes on after it with left context 7.
  Graph top;
  for (int s = 0; s < 4; s++) top.AddState();
  top.SetStart(0);
  top.AddArc(0, fst::StdArc(1, 1, 0.5, 0));
  top.AddArc(0, fst::StdArc(2, 0, 0.25, 1));
  top.AddArc(1, fst::StdArc(label(hint, 5), 0, 1.0, 2));
  top.AddArc(1, fst::StdArc(label(hint, 6), 0, 1.5, 2));
  top.AddArc(2, fst::StdArc(label(offset + fst::kNontermReenter, 7), 0, 0.2, 3));
  top.AddArc(3, fst::StdArc(0, 0, 0.0, 0));
  top.SetFinal(0, 0.0);
  // Changes the graph in place, so it has to follow the last arc and final state and come before
  // the copies into ConstFst below.
  fst::PrepareForGrammarFst(offset, &top);
  // The hint graph: one word (tid 3 / word 9) or two (tid 3, tid 4 / word 8).
  Graph sub;
  for (int s = 0; s < 5; s++) sub.AddState();
  sub.SetStart(0);
  // Entry arcs are matched to the calling arc by left context: phone 5 joins 1.0 with 0.4, phone 6
  // joins 1.5 with 0.6.
  sub.AddArc(0, fst::StdArc(label(offset + fst::kNontermBegin, 5), 0, 0.4, 1));
  sub.AddArc(0, fst::StdArc(label(offset + fst::kNontermBegin, 6), 0, 0.6, 1));
  sub.AddArc(1, fst::StdArc(3, 9, 0.7, 2));
  sub.AddArc(1, fst::StdArc(3, 8, 0.9, 3));
  sub.AddArc(3, fst::StdArc(4, 0, 0.1, 2));
  sub.AddArc(2, fst::StdArc(label(offset + fst::kNontermEnd, 7), 0, 0.1, 4));
  sub.SetFinal(4, 0.0);
  fst::PrepareForGrammarFst(offset, &sub);

  // The same graph expanded by hand; entering and leaving cost -log(number
  // of left contexts) on top of the two joined arcs.
  const float log2 = std::log(2.0f);
  Graph expanded;
  // States 0 and 1 are those of the top graph, 2, 3 and 4 stand for states 1, 2 and 3 of the hint
  // graph, and 5 is the top graph's state 3.
  for (int s = 0; s < 6; s++) expanded.AddState();
  expanded.SetStart(0);
  expanded.AddArc(0, fst::StdArc(1, 1, 0.5, 0));
  expanded.AddArc(0, fst::StdArc(2, 0, 0.25, 1));
  // About -0.693 + 1.4 = 0.707 for phone 5, and 1.407 for phone 6 on the next line. The special
  // labels become epsilon, since crossing between graphs consumes no frame.
  expanded.AddArc(1, fst::StdArc(0, 0, -log2 + 1.0f + 0.4f, 2));
  expanded.AddArc(1, fst::StdArc(0, 0, -log2 + 1.5f + 0.6f, 2));
  expanded.AddArc(2, fst::StdArc(3, 9, 0.7, 3));
  expanded.AddArc(2, fst::StdArc(3, 8, 0.9, 4));
  expanded.AddArc(4, fst::StdArc(4, 0, 0.1, 3));
  expanded.AddArc(3, fst::StdArc(0, 0, 0.0f + 0.1f + 0.2f, 5));  // one re-entry context
  expanded.AddArc(5, fst::StdArc(0, 0, 0.0, 0));
  expanded.SetFinal(0, 0.0);

  auto hints = std::make_shared<const fst::ConstFst<fst::StdArc> >(sub);
  fst::ConstGrammarFst const_grammar(
      offset, std::make_shared<const fst::ConstFst<fst::StdArc> >(top), {{hint, hints}});
  fst::VectorGrammarFst vector_grammar(offset, std::make_shared<const Graph>(top),
                                       {{hint, std::make_shared<const Graph>(sub)}});
  for (int seed = 1; seed <= 3; seed++) {
    std::vector<std::vector<BaseFloat> > loglikes = RandomLoglikes(seed, 8, 4);
    PathCosts expected = DecodedPaths(expanded, loglikes);
    // Guards against a comparison that passes because almost nothing was decoded.
    ASSERT_GT(expected.size(), 5u);
    for (const PathCosts &got :
         {DecodedPaths(const_grammar, loglikes), DecodedPaths(vector_grammar, loglikes)}) {
      ASSERT_EQ(got.size(), expected.size());
      for (const auto &entry : expected) {
        ASSERT_TRUE(got.count(entry.first));
        EXPECT_NEAR(got.at(entry.first), entry.second, 1e-4);
      }
    }
  }
}

TEST(LatticeFasterDecoderDeathTest, MisuseAfterFinalizing) {
  Graph g = RandomDecodingGraph(2, 5, 4, 2);
  TableDecodable decodable(RandomLoglikes(2, 4, 4));
  LatticeFasterDecoder decoder(g, WideConfig(5));
  EXPECT_EQ(decoder.NumFramesDecoded(), -1);
  decoder.InitDecoding();
  EXPECT_EQ(decoder.NumFramesDecoded(), 0);
  decoder.AdvanceDecoding(&decodable);
  decoder.FinalizeDecoding();
  Lattice raw;
  // FinalizeDecoding prunes with final costs taken into account, so a lattice that ignores them
  // can no longer be produced.
  EXPECT_THROW(decoder.GetRawLattice(&raw, false), KaldiFatalError);
  EXPECT_TRUE(decoder.GetRawLattice(&raw, true));
  // This misuse is caught by an assertion that aborts the process, hence a death test and not
  // EXPECT_THROW; the message has to contain InitDecoding.
  EXPECT_DEATH(decoder.AdvanceDecoding(&decodable), "InitDecoding");
}

}  // namespace
}  // namespace kaldi
