/*
 * Checks the feature pipeline against a stored reference dump, through an interim end of input
 * that is then reverted, and on settings it must refuse. The streaming tests share one set of
 * model settings and one recording, and each builds its own pipeline. Their expected counts rest
 * on the i-vector stage staying three frames behind the MFCC until the input is finished.
 */
#include "decoder-ext/online2/online-nnet2-feature-pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "decoder-ext/online2/online-pipeline-test-util.h"
#include "feat/feature-test-util.h"
#include "matrix/matrix-test-util.h"
#include "util/kaldi-io.h"

namespace kaldi {
namespace {

// The speech engine's pipeline settings over the reference model, dither 0.
class OnlineNnet2FeaturePipelineTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the model settings and the recording are loaded a single
  // time; tests must leave both unchanged.
  static void SetUpTestSuite() {
    info_ = new OnlineNnet2FeaturePipelineInfo;
    SetReferencePipelineInfo(info_);
    wave_ = new Vector<BaseFloat>(ReadWave16(FixturePath("audio/speech_a.wav")));
  }
  static void TearDownTestSuite() {
    delete info_;
    delete wave_;
  }
  static OnlineNnet2FeaturePipelineInfo *info_;
  static Vector<BaseFloat> *wave_;
};
OnlineNnet2FeaturePipelineInfo *OnlineNnet2FeaturePipelineTest::info_ = nullptr;
Vector<BaseFloat> *OnlineNnet2FeaturePipelineTest::wave_ = nullptr;

TEST_F(OnlineNnet2FeaturePipelineTest, FramesFetchedAsSoonAsReadyMatchTheReferenceDump) {
  std::ifstream is(FixturePath("online/speech_a_mfcc_ivector.txt"));
  // The text dump begins with a key, which has to be consumed before the matrix can be read in
  // text mode.
  std::string key;
  is >> key;
  Matrix<BaseFloat> expected;
  expected.Read(is, false);
  OnlineNnet2FeaturePipeline pipeline(*info_);
  ASSERT_EQ(pipeline.Dim(), 140);
  pipeline.SetAdaptationState(OnlineIvectorExtractorAdaptationState(info_->ivector_extractor_info));
  Matrix<BaseFloat> feats(219, 140);
  int32 next = 0;
  // Fetches each frame once, in order, as soon as it is ready; next survives between chunks. The
  // timing matters because an i-vector reflects the statistics gathered so far, so fetching later
  // could give other values than the dump.
  auto fetch_ready = [&] {
    for (; next < pipeline.NumFramesReady(); next++) {
      SubVector<BaseFloat> row(feats, next);
      pipeline.GetFrame(next, &row);
    }
  };
  // Chunks of 8000 samples are half a second at 16 kHz; the last one may be shorter.
  for (int32 pos = 0; pos < wave_->Dim(); pos += 8000) {
    pipeline.AcceptWaveform(16000, wave_->Range(pos, std::min(8000, wave_->Dim() - pos)));
    // The joined feature is only as far along as its slower part: after the first chunk, 48 MFCC
    // frames give 45 joined ones.
    EXPECT_EQ(pipeline.NumFramesReady(), pipeline.InputFeature()->NumFramesReady() - 3);
    fetch_ready();
  }
  // Finishing the input releases the three frames held back, so a second fetch is needed to reach
  // 219.
  pipeline.InputFinished();
  fetch_ready();
  ASSERT_EQ(next, 219);
  EXPECT_LT(MaxAbsDiff(feats.Range(0, 219, 0, 40), expected.Range(0, 219, 0, 40)), 1e-4);
  // The i-vector columns, 40 to 139, get a tolerance that grows with the largest reference value
  // in the row: a maximum of 5 allows 5e-4, and a maximum below 1 still allows 1e-4.
  for (int32 t = 0; t < 219; t++) {
    SubVector<BaseFloat> ours(feats.Row(t), 40, 100), theirs(expected.Row(t), 40, 100);
    Vector<BaseFloat> diff(ours);
    diff.AddVec(-1.0, theirs);
    EXPECT_LT(
        diff.Norm(std::numeric_limits<BaseFloat>::infinity()),
        1e-4 * std::max<BaseFloat>(1.0, theirs.Norm(std::numeric_limits<BaseFloat>::infinity())))
        << "frame " << t;
  }
}

TEST_F(OnlineNnet2FeaturePipelineTest, InterimEndOfInputCanBeRevertedAndStreamingGoesOn) {
  OnlineNnet2FeaturePipeline pipeline(*info_);
  OnlineFeatureInterface *mfcc = pipeline.InputFeature();
  OnlineFeatureInterface *ivector = pipeline.IvectorFeature();
  // The const overload returns the concrete i-vector type, which offers NumFramesProcessed; the
  // non-const one returns only the general interface.
  const OnlineNnet2FeaturePipeline &const_pipeline = pipeline;
  pipeline.AcceptWaveform(16000, wave_->Range(0, 8000));
  // The count fits a 400-sample window moved by 160 samples: (8000 - 400) / 160 rounds down to 47,
  // plus the first window makes 48.
  ASSERT_EQ(mfcc->NumFramesReady(), 48);
  EXPECT_EQ(ivector->NumFramesReady(), 45);
  Vector<BaseFloat> before(40), after(40), iv(100);
  mfcc->GetFrame(47, &before);

  // Interim result: the last three frames become ready and enter the stats.
  pipeline.InputFinished();
  EXPECT_TRUE(pipeline.IsLastFrame(47));
  EXPECT_EQ(ivector->NumFramesReady(), 48);
  ivector->GetFrame(47, &iv);
  EXPECT_EQ(ErrorOf([&] { pipeline.AcceptWaveform(16000, wave_->Range(8000, 10)); }),
            "AcceptWaveform called after InputFinished() was called.");

  pipeline.RevertInputFinished();
  EXPECT_FALSE(pipeline.IsLastFrame(47));
  EXPECT_EQ(mfcc->NumFramesReady(), 48);
  EXPECT_EQ(ivector->NumFramesReady(), 45);
  mfcc->GetFrame(47, &after);
  // A tolerance of zero demands the very same values, so the MFCC frame must not change across
  // finish and revert.
  EXPECT_TRUE(after.ApproxEqual(before, 0.0));
  // Those frames stay in the statistics; asking for an earlier frame returns
  // the estimate that includes them.
  EXPECT_EQ(const_pipeline.IvectorFeature()->NumFramesProcessed(), 48);
  Vector<BaseFloat> again(100);
  ivector->GetFrame(44, &again);
  EXPECT_TRUE(again.ApproxEqual(iv, 0.0));

  pipeline.AcceptWaveform(16000, wave_->Range(8000, 8000));
  EXPECT_EQ(mfcc->NumFramesReady(), 98);
  // With 98 MFCC frames, 95 are ready here, so 94 is the last that may be asked for. The
  // statistics go on from 48 to 95 frames and the estimate moves.
  ivector->GetFrame(94, &again);
  EXPECT_EQ(const_pipeline.IvectorFeature()->NumFramesProcessed(), 95);
  EXPECT_FALSE(again.ApproxEqual(iv, 0.0));
}

TEST(OnlineNnet2FeaturePipelineInfoTest, OnlyDirectSettingsAndMfccAreAccepted) {
  OnlineNnet2FeaturePipelineConfig config;
  config.mfcc_config = "conf/mfcc.conf";
  EXPECT_NE(ErrorOf([&] { OnlineNnet2FeaturePipelineInfo info(config); }).find("--mfcc-config"),
            std::string::npos);
  // The file name must be cleared first, or the next constructor would still fail on it instead of
  // reaching the feature type case.
  config.mfcc_config.clear();
  config.feature_type = "plp";
  OnlineNnet2FeaturePipelineInfo plp(config);
  EXPECT_NE(ErrorOf([&] { OnlineNnet2FeaturePipeline pipeline(plp); }).find("plp"),
            std::string::npos);
  config.feature_type = "spectrogram";
  EXPECT_NE(
      ErrorOf([&] { OnlineNnet2FeaturePipelineInfo info(config); }).find("Invalid feature type"),
      std::string::npos);
}

}  // namespace
}  // namespace kaldi
