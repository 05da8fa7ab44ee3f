// The decodable over the real online feature pipeline, against the outputs
// of the reference toolkit's own online road on the same audio.
#include <gtest/gtest.h>

#include <algorithm>

#include "feat/feature-test-util.h"
#include "nnet3/decodable-online-looped.h"
#include "nnet3/nnet-test-utils.h"
#include "nnet3/nnet-utils.h"
#include "online2/online-nnet2-feature-pipeline.h"
#include "util/kaldi-io.h"

namespace kaldi {
namespace nnet3 {
namespace {

// The speech engine's pipeline settings over the reference model, dither 0.
void FillPipelineInfo(OnlineNnet2FeaturePipelineInfo *info) {
  info->mfcc_opts.mel_opts.num_bins = 40;
  info->mfcc_opts.mel_opts.low_freq = 20.0;
  info->mfcc_opts.mel_opts.high_freq = -400.0;
  info->mfcc_opts.num_ceps = 40;
  info->mfcc_opts.use_energy = false;
  info->mfcc_opts.frame_opts.dither = 0.0;
  info->use_ivectors = true;
  OnlineIvectorExtractionInfo &iv = info->ivector_extractor_info;
  const std::string dir = KaldiGeneratedPath("model/export/ivector_extractor/");
  ReadKaldiObject(dir + "final.mat", &iv.lda_mat);
  ReadKaldiObject(dir + "global_cmvn.stats", &iv.global_cmvn_stats);
  ReadKaldiObject(dir + "final.dubm", &iv.diag_ubm);
  ReadKaldiObject(dir + "final.ie", &iv.extractor);
  iv.splice_opts.left_context = 3;
  iv.splice_opts.right_context = 3;
  iv.ivector_period = 10;
  iv.num_gselect = 5;
  iv.min_post = 0.025;
  iv.posterior_scale = 0.1;
  iv.max_count = 100.0;
  iv.num_cg_iters = 15;
  iv.use_most_recent_ivector = true;
  iv.greedy_ivector_extractor = false;
  iv.max_remembered_frames = 1000;
}

// Feeds the audio in pieces of `batch` samples (all at once when 0),
// requesting every ready frame after each piece, the last piece with the
// input finished; returns the log-likelihoods, one row per frame.
Matrix<BaseFloat> OnlineRoad(int32 batch) {
  AmNnetSimple am_nnet;
  ReadRealDecodingModel(&am_nnet);
  NnetSimpleLoopedComputationOptions opts;
  opts.frame_subsampling_factor = 3;
  opts.acoustic_scale = 1.0;
  DecodableNnetSimpleLoopedInfo info(opts, &am_nnet);
  OnlineNnet2FeaturePipelineInfo pipeline_info;
  FillPipelineInfo(&pipeline_info);
  OnlineNnet2FeaturePipeline pipeline(pipeline_info);
  pipeline.SetAdaptationState(
      OnlineIvectorExtractorAdaptationState(pipeline_info.ivector_extractor_info));
  DecodableNnetLoopedOnline decodable(info, pipeline.InputFeature(), pipeline.IvectorFeature());

  const Vector<BaseFloat> wave = ReadWave16(KaldiGeneratedPath("audio/speech_a.wav"));
  std::vector<std::vector<BaseFloat> > rows;
  const int32 step = batch > 0 ? batch : wave.Dim();
  for (int32 begin = 0; begin < wave.Dim(); begin += step) {
    const int32 size = std::min(step, wave.Dim() - begin);
    pipeline.AcceptWaveform(16000, SubVector<BaseFloat>(wave, begin, size));
    if (begin + size == wave.Dim()) pipeline.InputFinished();
    for (int32 f = static_cast<int32>(rows.size()); f < decodable.NumFramesReady(); f++) {
      rows.emplace_back();
      for (int32 p = 0; p < decodable.NumIndices(); p++)
        rows.back().push_back(decodable.LogLikelihood(f, p));
    }
  }
  Matrix<BaseFloat> result(static_cast<int32>(rows.size()), decodable.NumIndices());
  for (size_t r = 0; r < rows.size(); r++)
    std::copy(rows[r].begin(), rows[r].end(), result.RowData(static_cast<int32>(r)));
  return result;
}

TEST(DecodableOnlinePipelineTest, MatchesTheReferenceOnlineRoad) {
  for (auto run : {std::make_pair(8000, "loglikes/speech_a_online_batch8000.txt"),
                   std::make_pair(0, "loglikes/speech_a_online_whole.txt")}) {
    const Matrix<BaseFloat> expected = ReadTextArchiveMatrix(KaldiGeneratedPath(run.second), false);
    const Matrix<BaseFloat> ours = OnlineRoad(run.first);
    ASSERT_EQ(ours.NumRows(), expected.NumRows()) << run.second;
    ASSERT_EQ(ours.NumCols(), expected.NumCols()) << run.second;
    BaseFloat max_difference = 0;
    for (int32 r = 0; r < ours.NumRows(); r++)
      for (int32 c = 0; c < ours.NumCols(); c++)
        max_difference = std::max(max_difference, std::fabs(ours(r, c) - expected(r, c)));
    // The network alone agrees to 1e-4 (see the fixed i-vector tests); here
    // the pipeline's MFCC and i-vectors, which agree with the reference to
    // about 1e-3 relative, add their share. A wrong i-vector history would
    // differ by about 1 (the two references differ by 1.68).
    EXPECT_LT(max_difference, 5e-3) << run.second;
  }
}

}  // namespace
}  // namespace nnet3
}  // namespace kaldi
