// The decoder wrapper driven as the streaming recognizer drives it, on the
// real model and audio: batches with checkpoints, interim results with
// rollbacks, and the toolkit's own decoding of the same audio as reference.
#include "decoder-ext/online2/online-nnet3-decoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "decoder-ext/online2/online-pipeline-test-util.h"
#include "feat/feature-test-util.h"
#include "fstext/grammar-fst.h"
#include "nnet3/nnet-utils.h"
#include "util/kaldi-io.h"

namespace kaldi {
namespace {

typedef SingleUtteranceNnet3DecoderTpl<fst::ConstGrammarFst> Wrapper;

// Everything a recognizer shares: pipeline settings (dither 0), model,
// looped info, decoder options and the grammar graph with no hint words.
struct Shared {
  OnlineNnet2FeaturePipelineInfo feature_info;
  TransitionModel trans_model;
  nnet3::AmNnetSimple am_nnet;
  nnet3::NnetSimpleLoopedComputationOptions looped_opts;
  std::unique_ptr<nnet3::DecodableNnetSimpleLoopedInfo> looped_info;
  LatticeFasterDecoderConfig decoder_opts;
  std::unique_ptr<fst::ConstGrammarFst> grammar;
  Vector<BaseFloat> wave;

  Shared() {
    SetReferencePipelineInfo(&feature_info);

    std::ifstream is(FixturePath("model/export/final.mdl"), std::ios::binary);
    bool binary;
    KALDI_ASSERT(InitKaldiInputStream(is, &binary) && binary);
    trans_model.Read(is, binary);
    am_nnet.Read(is, binary);
    nnet3::PrepareForLoopedDecoding(&am_nnet.GetNnet());
    looped_opts.frame_subsampling_factor = 3;
    looped_opts.frames_per_chunk = 24;
    looped_opts.extra_left_context_initial = 0;
    looped_opts.acoustic_scale = 1.0;
    looped_info.reset(new nnet3::DecodableNnetSimpleLoopedInfo(looped_opts, &am_nnet));

    decoder_opts.beam = 15;
    decoder_opts.max_active = 7000;
    decoder_opts.min_active = 200;
    decoder_opts.lattice_beam = 8;

    std::shared_ptr<const fst::ConstFst<fst::StdArc> > hclg(
        fst::ConstFst<fst::StdArc>::Read(FixturePath("model/export/graph/HCLG.fst")));
    KALDI_ASSERT(hclg != nullptr);
    auto no_hints =
        std::make_shared<const fst::ConstFst<fst::StdArc> >(fst::VectorFst<fst::StdArc>());
    grammar.reset(new fst::ConstGrammarFst(83, hclg, {{87, no_hints}}));
    wave = ReadWave16(FixturePath("audio/speech_a.wav"));
  }
};

const Shared &Model() {
  static const Shared *shared = new Shared();
  return *shared;
}

// One recognizer: a pipeline and the wrapper over it.
struct Stream {
  OnlineNnet2FeaturePipeline pipeline;
  fst::ConstGrammarFst grammar;  // arc iteration mutates it: one per stream
  Wrapper wrapper;

  Stream()
      : pipeline(Model().feature_info),
        grammar(*Model().grammar),
        wrapper(Model().decoder_opts, Model().trans_model, *Model().looped_info, grammar,
                &pipeline) {
    pipeline.SetAdaptationState(
        OnlineIvectorExtractorAdaptationState(Model().feature_info.ivector_extractor_info));
    wrapper.Checkpoint();
  }

  // Feeds samples [begin, end), decodes what is ready and checkpoints.
  void Batch(int begin, int end) {
    pipeline.AcceptWaveform(16000, SubVector<BaseFloat>(Model().wave, begin, end - begin));
    wrapper.AdvanceDecoding();
    wrapper.Checkpoint();
  }

  // Ends the input and finalizes; returns the lattice.
  CompactLattice Finish() {
    pipeline.InputFinished();
    wrapper.AdvanceDecoding();
    wrapper.FinalizeDecoding();
    CompactLattice clat;
    wrapper.GetLattice(true, &clat);
    return clat;
  }

  // An interim result over everything fed so far, then back to streaming.
  CompactLattice Interim() {
    CompactLattice clat = Finish();
    pipeline.RevertInputFinished();
    wrapper.Rollback();
    wrapper.AdvanceDecoding();
    return clat;
  }
};

// Word sequences of a compact lattice with their best total costs.
std::map<std::vector<int32>, double> WordCosts(const CompactLattice &clat) {
  std::map<std::vector<int32>, double> ans;
  std::vector<int32> words;
  std::function<void(int, double)> visit = [&](int s, double cost) {
    CompactLatticeWeight final = clat.Final(s);
    if (final != CompactLatticeWeight::Zero()) {
      double total = cost + final.Weight().Value1() + final.Weight().Value2();
      auto found = ans.find(words);
      if (found == ans.end() || total < found->second) ans[words] = total;
    }
    if (words.size() > 8) return;  // enough to compare: the best paths are short
    for (fst::ArcIterator<CompactLattice> aiter(clat, s); !aiter.Done(); aiter.Next()) {
      const CompactLatticeArc &arc = aiter.Value();
      words.push_back(arc.ilabel);
      visit(arc.nextstate, cost + arc.weight.Weight().Value1() + arc.weight.Weight().Value2());
      words.pop_back();
    }
  };
  visit(clat.Start(), 0.0);
  return ans;
}

std::vector<int32> BestWords(const CompactLattice &clat) {
  std::map<std::vector<int32>, double> costs = WordCosts(clat);
  auto best = costs.begin();
  for (auto it = costs.begin(); it != costs.end(); ++it)
    if (it->second < best->second) best = it;
  return best->first;
}

TEST(SingleUtteranceNnet3DecoderTest, StreamedDecodingMatchesToolkitAndSurvivesInterimResults) {
  const int num_samples = Model().wave.Dim();
  ASSERT_EQ(num_samples, 35349);
  // The toolkit's decoding of the same stream: 8000-sample batches, then the
  // rest with the end of input.
  Stream plain;
  for (int begin = 0; begin + 8000 <= num_samples; begin += 8000) plain.Batch(begin, begin + 8000);
  plain.pipeline.AcceptWaveform(16000,
                                SubVector<BaseFloat>(Model().wave, 32000, num_samples - 32000));
  CompactLattice final_lattice = plain.Finish();
  EXPECT_EQ(BestWords(final_lattice), (std::vector<int32>{13, 12, 3, 13, 4, 10}));
  Lattice best;
  plain.wrapper.GetBestPath(true, &best);
  LatticeWeight total = LatticeWeight::One();
  for (LatticeArc::StateId s = best.Start(); best.Final(s) == LatticeWeight::Zero();) {
    const LatticeArc &arc = fst::ArcIterator<Lattice>(best, s).Value();
    total = fst::Times(total, arc.weight);
    s = arc.nextstate;
    if (best.Final(s) != LatticeWeight::Zero()) total = fst::Times(total, best.Final(s));
  }
  EXPECT_NEAR(total.Value1(), 74.07338, 2e-3);
  EXPECT_NEAR(total.Value2(), -373.946, 2e-3);

  // The same stream with interim results after every batch. Two interim
  // results in a row are the same. Each one moves the i-vector estimate on
  // (it is not part of a checkpoint), so later costs shift a little, but the
  // stream goes on to the same words.
  Stream interrupted;
  for (int begin = 0; begin + 8000 <= num_samples; begin += 8000) {
    interrupted.Batch(begin, begin + 8000);
    std::map<std::vector<int32>, double> first = WordCosts(interrupted.Interim());
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(WordCosts(interrupted.Interim()), first);
  }
  interrupted.pipeline.AcceptWaveform(
      16000, SubVector<BaseFloat>(Model().wave, 32000, num_samples - 32000));
  EXPECT_EQ(BestWords(interrupted.Finish()), BestWords(final_lattice));
}

// Checkpoints taken while advancing, and interim results over audio fed
// after the last checkpoint, give the very lattices of copying checkpoints.
TEST(SingleUtteranceNnet3DecoderTest, CheckpointWhileAdvancingGivesTheSameLattices) {
  const int num_samples = Model().wave.Dim();
  Stream copying, advancing;
  auto same_interims = [&] {
    for (int repeat = 0; repeat < 2; repeat++) {
      CompactLattice expected = copying.Interim(), got = advancing.Interim();
      EXPECT_GT(expected.NumStates(), 0);
      EXPECT_TRUE(fst::Equal(got, expected, 0.0F));
    }
  };
  for (int begin = 0; begin + 10000 <= num_samples; begin += 10000) {
    copying.Batch(begin, begin + 7000);
    advancing.pipeline.AcceptWaveform(16000, SubVector<BaseFloat>(Model().wave, begin, 7000));
    advancing.wrapper.AdvanceDecodingAndCheckpoint();
    same_interims();
    // Audio after the checkpoint: the interim result decodes it, the
    // rollback takes it back and decoding it again follows.
    for (Stream *stream : {&copying, &advancing})
      stream->pipeline.AcceptWaveform(16000,
                                      SubVector<BaseFloat>(Model().wave, begin + 7000, 3000));
    same_interims();
  }
}

TEST(SingleUtteranceNnet3DecoderTest, RollbacksAndMisuse) {
  Stream stream;
  CompactLattice clat;
  EXPECT_THROW(stream.wrapper.GetLattice(true, &clat), KaldiFatalError);  // no frame decoded
  // Back to the checkpoint of frame 0: everything ready is decoded again.
  stream.pipeline.AcceptWaveform(16000, SubVector<BaseFloat>(Model().wave, 0, 16000));
  stream.wrapper.AdvanceDecoding();
  int32 decoded = stream.wrapper.NumFramesDecoded();
  EXPECT_GT(decoded, 0);
  stream.wrapper.Rollback();
  EXPECT_EQ(stream.wrapper.NumFramesDecoded(), 0);
  stream.wrapper.AdvanceDecoding();
  EXPECT_EQ(stream.wrapper.NumFramesDecoded(), decoded);
  stream.wrapper.Checkpoint();
  stream.wrapper.Rollback();
  stream.wrapper.Rollback();
  EXPECT_EQ(stream.wrapper.NumFramesDecoded(), decoded);
  stream.wrapper.FinalizeDecoding();
  stream.wrapper.Rollback();  // back to a search that is not finalized
  stream.wrapper.AdvanceDecoding();
  EXPECT_EQ(stream.wrapper.NumFramesDecoded(), decoded);

  OnlineNnet2FeaturePipeline pipeline(Model().feature_info);
  fst::ConstGrammarFst grammar(*Model().grammar);
  Wrapper fresh(Model().decoder_opts, Model().trans_model, *Model().looped_info, grammar,
                &pipeline);
  EXPECT_EQ(fresh.NumFramesDecoded(), 0);
  EXPECT_THROW(fresh.Rollback(), KaldiFatalError);
}

}  // namespace
}  // namespace kaldi
