#include "online2/online-ivector-feature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "decoder-ext/feat/online-feature.h"
#include "feat/feature-test-util.h"
#include "util/kaldi-io.h"

namespace kaldi {
namespace {

const BaseFloat kInfinity = std::numeric_limits<BaseFloat>::infinity();

// The extraction settings of the speech engine over the reference model.
void LoadEngineInfo(OnlineIvectorExtractionInfo *info) {
  const std::string dir = FixturePath("model/export/ivector_extractor/");
  ReadKaldiObject(dir + "final.mat", &info->lda_mat);
  ReadKaldiObject(dir + "global_cmvn.stats", &info->global_cmvn_stats);
  ReadKaldiObject(dir + "final.dubm", &info->diag_ubm);
  ReadKaldiObject(dir + "final.ie", &info->extractor);
  info->online_cmvn_iextractor = false;
  info->splice_opts.left_context = 3;
  info->splice_opts.right_context = 3;
  info->ivector_period = 10;
  info->num_gselect = 5;
  info->min_post = 0.025;
  info->posterior_scale = 0.1;
  info->max_count = 100.0;
  info->num_cg_iters = 15;
  info->use_most_recent_ivector = true;
  info->greedy_ivector_extractor = false;
  info->max_remembered_frames = 1000;
}

MfccOptions EngineMfccOptions() {
  MfccOptions opts;
  opts.mel_opts.num_bins = 40;
  opts.mel_opts.low_freq = 20.0;
  opts.mel_opts.high_freq = -400.0;
  opts.num_ceps = 40;
  opts.use_energy = false;
  opts.frame_opts.dither = 0.0;
  return opts;
}

// The text archive's single matrix.
Matrix<BaseFloat> ReadTextArchiveMatrix(const std::string &path) {
  std::ifstream is(path);
  std::string key;
  is >> key;
  Matrix<BaseFloat> m;
  m.Read(is, false);
  return m;
}

// Largest per-frame difference relative to the frame's largest magnitude.
BaseFloat MaxRelativeFrameDiff(const MatrixBase<BaseFloat> &a, const MatrixBase<BaseFloat> &b) {
  BaseFloat worst = 0.0;
  for (MatrixIndexT r = 0; r < a.NumRows(); r++) {
    BaseFloat scale = 1e-3, diff = 0.0;
    for (MatrixIndexT c = 0; c < a.NumCols(); c++) {
      scale = std::max(scale, std::fabs(b(r, c)));
      diff = std::max(diff, std::fabs(a(r, c) - b(r, c)));
    }
    worst = std::max(worst, diff / scale);
  }
  return worst;
}

class OnlineIvectorFeatureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    info_ = new OnlineIvectorExtractionInfo;
    LoadEngineInfo(info_);
    wave_ = new Vector<BaseFloat>(ReadWave16(FixturePath("audio/speech_a.wav")));
  }
  static void TearDownTestSuite() {
    delete info_;
    delete wave_;
  }
  static OnlineIvectorExtractionInfo *info_;
  static Vector<BaseFloat> *wave_;
};
OnlineIvectorExtractionInfo *OnlineIvectorFeatureTest::info_ = nullptr;
Vector<BaseFloat> *OnlineIvectorFeatureTest::wave_ = nullptr;

TEST_F(OnlineIvectorFeatureTest, EveryFrameInOrderMatchesTheReferenceDump) {
  // The reference fetched frame t as soon as it was ready, so the i-vector of
  // row t is the solve over frames 0..t; the last three frames come after
  // the input is finished.
  Matrix<BaseFloat> expected =
      ReadTextArchiveMatrix(FixturePath("online/speech_a_mfcc_ivector.txt"));
  ASSERT_EQ(expected.NumRows(), 219);
  ASSERT_EQ(expected.NumCols(), 140);
  OnlineMfcc mfcc(EngineMfccOptions());
  OnlineIvectorFeature ivector(*info_, &mfcc);
  EXPECT_EQ(ivector.Dim(), 100);
  Matrix<BaseFloat> ivectors(219, 100);
  int32 next = 0;
  for (int32 pos = 0; pos < wave_->Dim(); pos += 800) {
    mfcc.AcceptWaveform(16000, wave_->Range(pos, std::min(800, wave_->Dim() - pos)));
    EXPECT_EQ(ivector.NumFramesReady(), std::max(0, mfcc.NumFramesReady() - 3));
    for (; next < ivector.NumFramesReady(); next++) {
      SubVector<BaseFloat> row(ivectors, next);
      ivector.GetFrame(next, &row);
    }
  }
  mfcc.InputFinished();
  EXPECT_EQ(ivector.NumFramesReady(), 219);
  for (; next < 219; next++) {
    SubVector<BaseFloat> row(ivectors, next);
    ivector.GetFrame(next, &row);
  }
  EXPECT_LT(MaxRelativeFrameDiff(ivectors, expected.Range(0, 219, 40, 100)), 1e-3);
  EXPECT_EQ(ivector.NumFramesProcessed(), 219);
}

TEST_F(OnlineIvectorFeatureTest, BeforeAnyDataTheOutputIsThePriorMean) {
  OnlineMfcc mfcc(EngineMfccOptions());
  OnlineIvectorFeature ivector(*info_, &mfcc);
  // A fresh adaptation state changes nothing.
  ivector.SetAdaptationState(OnlineIvectorExtractorAdaptationState(*info_));
  OnlineIvectorEstimationStats stats(100, info_->extractor.PriorOffset(), 100);
  Vector<double> estimate(100);
  stats.GetIvector(15, &estimate);
  double p = info_->extractor.PriorOffset();
  EXPECT_EQ(estimate(0), static_cast<double>(static_cast<float>(p)));
  EXPECT_EQ(estimate.Range(1, 99).Max(), 0.0);
  EXPECT_EQ(estimate.Range(1, 99).Min(), 0.0);
}

TEST_F(OnlineIvectorFeatureTest, PeriodMattersOnlyWithoutMostRecentIvector) {
  // With the most recent i-vector the period is unused; without it, frame t
  // gets the estimate made at the start of its period.
  auto run = [&](int32 period, bool most_recent, const std::vector<int32> &requests) {
    info_->ivector_period = period;
    info_->use_most_recent_ivector = most_recent;
    OnlineMfcc mfcc(EngineMfccOptions());
    OnlineIvectorFeature ivector(*info_, &mfcc);
    mfcc.AcceptWaveform(16000, *wave_);
    Matrix<BaseFloat> out(static_cast<MatrixIndexT>(requests.size()), 100);
    for (size_t i = 0; i < requests.size(); i++) {
      SubVector<BaseFloat> row(out, static_cast<MatrixIndexT>(i));
      ivector.GetFrame(requests[i], &row);
    }
    info_->ivector_period = 10;
    info_->use_most_recent_ivector = true;
    return out;
  };
  std::vector<int32> in_order = {0, 5, 9, 10, 19, 20, 57};
  EXPECT_TRUE(run(10, true, in_order).Equal(run(7, true, in_order)));
  Matrix<BaseFloat> periodic = run(10, false, {50, 57, 59, 60});
  EXPECT_TRUE(periodic.Row(0).ApproxEqual(periodic.Row(1), 0.0));
  EXPECT_TRUE(periodic.Row(0).ApproxEqual(periodic.Row(2), 0.0));
  EXPECT_FALSE(periodic.Row(0).ApproxEqual(periodic.Row(3), 0.0));
  // Asking again for a processed frame returns the latest estimate.
  Matrix<BaseFloat> again = run(10, true, {57, 3});
  EXPECT_TRUE(again.Row(0).ApproxEqual(again.Row(1), 0.0));
}

TEST_F(OnlineIvectorFeatureTest, LongInputInBatchesMatchesTheIndependentReference) {
  // The reference MFCC tiled six times (1314 frames, a count past max-count)
  // arrive 48 frames at a time; after each batch frame M - 4 is requested,
  // at the end, with the input finished, frame M - 1.
  Matrix<BaseFloat> mfcc = ReadTextArchiveMatrix(FixturePath("mfcc/speech_a.txt"));
  Matrix<BaseFloat> tiled(6 * mfcc.NumRows(), mfcc.NumCols());
  for (int32 i = 0; i < 6; i++)
    tiled.RowRange(i * mfcc.NumRows(), mfcc.NumRows()).CopyFromMat(mfcc);
  MatrixFeature source(tiled);
  OnlineIvectorFeature ivector(*info_, &source);
  std::ifstream is(std::string(ORVANE_SOURCE_DIR) +
                   "/speech-engine/tests/fixtures/ivector/speech_a_x6_batch48.txt");
  int32 expected_frame, requests = 0;
  Vector<BaseFloat> ours(100), theirs(100);
  auto check = [&](int32 frame) {
    ASSERT_TRUE(is >> expected_frame);
    ASSERT_EQ(expected_frame, frame);
    for (int32 i = 0; i < 100; i++) is >> theirs(i);
    ivector.GetFrame(frame, &ours);
    Vector<BaseFloat> diff(ours);
    diff.AddVec(-1.0, theirs);
    EXPECT_LT(diff.Norm(kInfinity), 1e-3 * std::max<BaseFloat>(1.0, theirs.Norm(kInfinity)))
        << "frame " << frame;
    requests++;
  };
  for (source.ready_ = 48; source.ready_ <= tiled.NumRows(); source.ready_ += 48)
    check(source.ready_ - 4);
  source.ready_ = tiled.NumRows();
  source.finished_ = true;
  check(tiled.NumRows() - 1);
  EXPECT_EQ(requests, 28);
  EXPECT_EQ(ivector.NumFramesProcessed(), tiled.NumRows());

  // The carried-over state remembers at most 1000 frames: CMVN counts and
  // the i-vector count (posteriors scaled by 0.1) are scaled down to them.
  OnlineIvectorExtractorAdaptationState state(*info_);
  ivector.GetAdaptationState(&state);
  EXPECT_NEAR(state.cmvn_state.speaker_cmvn_stats(0, 40), 1000.0, 1e-3);
  EXPECT_NEAR(state.ivector_stats.NumFrames(), 100.0, 1e-6);
  std::ostringstream written, rewritten;
  state.Write(written, true);
  OnlineIvectorExtractorAdaptationState read_back(*info_);
  std::istringstream in(written.str());
  read_back.Read(in, true);
  read_back.Write(rewritten, true);
  EXPECT_EQ(written.str(), rewritten.str());
}

TEST(OnlineIvectorEstimationStatsTest, PriorWeightGrowsWithTheCountPastMaxCount) {
  // One Gaussian, 1-dimensional features and i-vector: M = [1], Sigma^-1 = [1],
  // so each frame adds x to the linear term and its posterior to both the
  // quadratic term and the count.
  IvectorExtractor extractor;
  Vector<double> w_vec(1);
  std::vector<Matrix<double> > M(1, Matrix<double>(1, 1));
  M[0](0, 0) = 1.0;
  std::vector<SpMatrix<double> > sigma_inv(1, SpMatrix<double>(1));
  sigma_inv[0](0, 0) = 1.0;
  extractor.SetParameters(w_vec, M, sigma_inv, 0.0);
  OnlineIvectorEstimationStats stats(1, 0.0, 10.0);
  Matrix<BaseFloat> feats(1, 1);
  feats(0, 0) = 2.0;
  std::vector<std::vector<std::pair<int32, BaseFloat> > > post(1, {{0, 6.0f}});
  stats.AccStats(extractor, feats, post);
  Vector<double> ivector(1);
  stats.GetIvector(15, &ivector);
  // Q = 1 + 6, L = 12: below max_count the prior counts once.
  EXPECT_NEAR(ivector(0), 12.0 / 7.0, 1e-9);
  stats.AccStats(extractor, feats, post);
  stats.GetIvector(15, &ivector);
  // n = 12 > 10: prior weight 1.2, Q = 1.2 + 12, L = 24.
  EXPECT_NEAR(stats.NumFrames(), 12.0, 1e-9);
  EXPECT_NEAR(ivector(0), 24.0 / 13.2, 1e-9);
  // Scaling down to a count of 6 restores the prior weight 1: Q = 1 + 6.
  stats.Scale(0.5);
  stats.GetIvector(15, &ivector);
  EXPECT_NEAR(ivector(0), 12.0 / 7.0, 1e-9);
}

}  // namespace
}  // namespace kaldi
