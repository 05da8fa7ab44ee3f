// The deep copy of the decoder: copies are complete, own all of their memory
// and are independent of their source in both directions.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "decoder-ext/decoder/decoder-test-util.h"
#include "decoder-ext/decoder/lattice-faster-online-decoder.h"

namespace kaldi {
namespace {

typedef fst::VectorFst<fst::StdArc> Graph;
typedef LatticeFasterOnlineDecoderTpl<Graph> Decoder;

// Looks inside a decoder's token graph.
class Inspector : public Decoder {
 public:
  explicit Inspector(const Decoder &other) : Decoder(other) {}

  size_t HashSize() const { return toks_.Size(); }

  // Checks that every pointer of the token graph stays among this decoder's
  // own tokens and that backpointers lead to the start token.
  void ExpectSelfContained() const {
    std::set<const Token *> own;
    for (const auto &list : active_toks_)
      for (const Token *tok = list.toks; tok != nullptr; tok = tok->next) own.insert(tok);
    EXPECT_EQ(own.size(), static_cast<size_t>(num_toks_));
    const Token *start = nullptr;
    for (const Token *tok = active_toks_[0].toks; tok != nullptr; tok = tok->next) start = tok;
    for (const auto &list : active_toks_) {
      for (const Token *tok = list.toks; tok != nullptr; tok = tok->next) {
        for (const ForwardLinkT *l = tok->links; l != nullptr; l = l->next)
          EXPECT_TRUE(own.count(l->next_tok));
        const Token *t = tok;
        while (t->backpointer != nullptr) {
          ASSERT_TRUE(own.count(t->backpointer));
          t = t->backpointer;
        }
        EXPECT_EQ(t, start);
      }
    }
    for (const Elem *e = toks_.GetList(); e != nullptr; e = e->tail) EXPECT_TRUE(own.count(e->val));
  }
};

struct Fixture {
  Graph graph = RandomDecodingGraph(11, 25, 12, 5);
  std::vector<std::vector<BaseFloat> > loglikes = RandomLoglikes(11, 30, 12);
  LatticeFasterDecoderConfig config;
  Fixture() {
    config.beam = 12;
    config.lattice_beam = 5;
    config.prune_interval = 7;
  }
};

PathCosts BestPaths(const Lattice &lat) {
  PathCosts paths;
  for (const LinearPath &path : NBestPaths(lat, 200))
    paths[{path.ilabels, path.olabels}] = path.weight.Value1() + path.weight.Value2();
  return paths;
}

// The finalized search of a decoder, for comparing two decoders.
PathCosts FinalPaths(Decoder *decoder) {
  decoder->FinalizeDecoding();
  Lattice raw;
  EXPECT_TRUE(decoder->GetRawLattice(&raw));
  return BestPaths(raw);
}

PathCosts ReferencePaths(const Fixture &f) {
  TableDecodable decodable(f.loglikes);
  Decoder decoder(f.graph, f.config);
  decoder.InitDecoding();
  decoder.AdvanceDecoding(&decodable);
  return FinalPaths(&decoder);
}

TEST(LatticeFasterDecoderCopyTest, CopyAfterInitHoldsStartClosure) {
  Fixture f;
  Decoder source(f.graph, f.config);
  Inspector never_initialised(source);
  EXPECT_EQ(never_initialised.NumFramesDecoded(), -1);
  EXPECT_EQ(never_initialised.HashSize(), 0u);
  never_initialised.InitDecoding();  // usable once initialised
  EXPECT_EQ(never_initialised.NumFramesDecoded(), 0);

  Graph single;  // a start state without epsilon arcs: one token
  single.AddState();
  single.SetStart(0);
  single.AddArc(0, fst::StdArc(1, 0, 0.0, 0));
  Decoder one(single, f.config);
  one.InitDecoding();
  Inspector copy(one);
  EXPECT_EQ(copy.HashSize(), 2u);  // one token times the hash ratio
  copy.ExpectSelfContained();

  source.InitDecoding();
  Inspector closure(source);
  EXPECT_EQ(closure.NumFramesDecoded(), 0);
  closure.ExpectSelfContained();
}

TEST(LatticeFasterDecoderCopyTest, CopyIsIndependentOfItsSource) {
  Fixture f;
  PathCosts reference = ReferencePaths(f);
  TableDecodable decodable(f.loglikes);
  decodable.SetFramesReady(12);
  auto source = std::make_unique<Decoder>(f.graph, f.config);
  source->InitDecoding();
  source->AdvanceDecoding(&decodable);

  // Destroying the source leaves the copy complete.
  auto copy = std::make_unique<Inspector>(*source);
  Inspector untouched(*source);
  source.reset();
  copy->ExpectSelfContained();
  decodable.SetFramesReady(30);
  copy->AdvanceDecoding(&decodable);
  copy->ExpectSelfContained();
  EXPECT_EQ(FinalPaths(copy.get()), reference);

  // Decoding and finalizing a copy leaves its source as it was, and a copy
  // of a copy is as independent as the first.
  EXPECT_EQ(untouched.NumFramesDecoded(), 12);
  auto copy_of_copy = std::make_unique<Decoder>(untouched);
  untouched.AdvanceDecoding(&decodable);
  EXPECT_EQ(FinalPaths(&untouched), reference);
  EXPECT_EQ(copy_of_copy->NumFramesDecoded(), 12);
  copy_of_copy->AdvanceDecoding(&decodable);
  EXPECT_EQ(FinalPaths(copy_of_copy.get()), reference);
}

TEST(LatticeFasterDecoderCopyTest, CheckpointAndRollbackAroundInterimResult) {
  Fixture f;
  PathCosts reference = ReferencePaths(f);
  TableDecodable decodable(f.loglikes);
  decodable.SetFramesReady(10);
  auto live = std::make_unique<Decoder>(f.graph, f.config);
  live->InitDecoding();
  live->AdvanceDecoding(&decodable);
  Decoder saved(*live);  // checkpoint

  // An interim result: decode on, finalize, take the lattice.
  decodable.SetFramesReady(18);
  live->AdvanceDecoding(&decodable);
  live->FinalizeDecoding();
  CompactLattice interim;
  EXPECT_TRUE(live->GetLattice(&interim));

  // Two rollbacks in a row equal one; decoding then goes on unchanged.
  for (int rollback = 0; rollback < 2; rollback++) {
    live = std::make_unique<Decoder>(saved);
    EXPECT_EQ(live->NumFramesDecoded(), 10);
  }
  decodable.SetFramesReady(30);
  live->AdvanceDecoding(&decodable);
  EXPECT_EQ(FinalPaths(live.get()), reference);
}

TEST(LatticeFasterDecoderCopyTest, CopyOfFinalizedDecoderKeepsFinalCosts) {
  Fixture f;
  TableDecodable decodable(f.loglikes);
  Decoder source(f.graph, f.config);
  source.InitDecoding();
  source.AdvanceDecoding(&decodable);
  source.FinalizeDecoding();
  Inspector copy(source);
  copy.ExpectSelfContained();
  Lattice a, b;
  ASSERT_TRUE(source.GetRawLattice(&a));
  ASSERT_TRUE(copy.GetRawLattice(&b));
  EXPECT_EQ(BestPaths(a), BestPaths(b));
  EXPECT_EQ(source.FinalRelativeCost(), copy.FinalRelativeCost());
}

}  // namespace
}  // namespace kaldi
