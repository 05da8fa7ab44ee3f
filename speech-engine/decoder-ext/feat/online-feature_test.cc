#include "feat/online-feature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feat/feature-test-util.h"
#include "matrix/matrix-test-util.h"

namespace kaldi {
namespace {

MfccOptions EngineOptions() {
  MfccOptions opts;
  opts.mel_opts.num_bins = 40;
  opts.mel_opts.low_freq = 20.0;
  opts.mel_opts.high_freq = -400.0;
  opts.num_ceps = 40;
  opts.use_energy = false;
  opts.frame_opts.dither = 0.0;
  return opts;
}

Matrix<BaseFloat> AllFrames(OnlineFeatureInterface *feature) {
  Matrix<BaseFloat> feats(feature->NumFramesReady(), feature->Dim());
  for (int32 t = 0; t < feats.NumRows(); t++) {
    SubVector<BaseFloat> row(feats, t);
    feature->GetFrame(t, &row);
  }
  return feats;
}

// Feeds the waveform in pieces of the given sizes, cycling through them.
Matrix<BaseFloat> MfccOfPieces(const VectorBase<BaseFloat> &wave, const std::vector<int32> &sizes) {
  OnlineMfcc mfcc(EngineOptions());
  int32 pos = 0;
  for (size_t i = 0; pos < wave.Dim(); i++) {
    int32 n = std::min(sizes[i % sizes.size()], wave.Dim() - pos);
    mfcc.AcceptWaveform(16000, wave.Range(pos, n));
    pos += n;
  }
  mfcc.InputFinished();
  return AllFrames(&mfcc);
}

TEST(OnlineMfccTest, AnySplitOfTheAudioGivesTheReferenceFrames) {
  Vector<BaseFloat> wave = ReadWave16(FixturePath("audio/speech_a.wav"));
  Matrix<BaseFloat> expected = ReadArchiveMatrix(FixturePath("mfcc/speech_a.ark"));
  Matrix<BaseFloat> whole = MfccOfPieces(wave, {wave.Dim()});
  ASSERT_EQ(whole.NumRows(), 219);
  EXPECT_LT(MaxAbsDiff(whole, expected), 1e-4);
  for (const std::vector<int32> &sizes :
       std::vector<std::vector<int32> >{{1}, {160}, {399, 1, 7}, {8000}, {1000, 3349}}) {
    Matrix<BaseFloat> split = MfccOfPieces(wave, sizes);
    EXPECT_TRUE(split.Equal(whole)) << sizes[0];
  }
}

TEST(OnlineMfccTest, FramesAppearAsTheirSamplesArrive) {
  OnlineMfcc mfcc(EngineOptions());
  EXPECT_EQ(mfcc.Dim(), 40);
  EXPECT_FLOAT_EQ(mfcc.FrameShiftInSeconds(), 0.01f);
  Vector<BaseFloat> wave(8000);
  wave.SetRandn();
  wave.Scale(1000);
  mfcc.AcceptWaveform(16000, wave.Range(0, 399));
  EXPECT_EQ(mfcc.NumFramesReady(), 0);
  mfcc.AcceptWaveform(16000, wave.Range(399, 1));
  EXPECT_EQ(mfcc.NumFramesReady(), 1);
  mfcc.AcceptWaveform(16000, wave.Range(400, 7600));
  EXPECT_EQ(mfcc.NumFramesReady(), 48);
  mfcc.AcceptWaveform(16000, wave);
  EXPECT_EQ(mfcc.NumFramesReady(), 98);
  EXPECT_FALSE(mfcc.IsLastFrame(97));
}

TEST(OnlineMfccTest, RevertingInputFinishedKeepsFramesAndAcceptsAudioAgain) {
  Vector<BaseFloat> wave = ReadWave16(FixturePath("audio/speech_a.wav"));
  OnlineMfcc mfcc(EngineOptions());
  mfcc.AcceptWaveform(16000, wave.Range(0, 8000));
  Matrix<BaseFloat> before = AllFrames(&mfcc);
  mfcc.InputFinished();
  EXPECT_EQ(mfcc.NumFramesReady(), 48);
  EXPECT_TRUE(mfcc.IsLastFrame(47));
  // An empty waveform is ignored even now; audio is refused.
  mfcc.AcceptWaveform(16000, Vector<BaseFloat>());
  EXPECT_EQ(ErrorOf([&] { mfcc.AcceptWaveform(16000, wave.Range(8000, 100)); }),
            "AcceptWaveform called after InputFinished() was called.");
  mfcc.RevertInputFinished();
  EXPECT_FALSE(mfcc.IsLastFrame(47));
  EXPECT_EQ(mfcc.NumFramesReady(), 48);
  EXPECT_TRUE(AllFrames(&mfcc).Equal(before));
  mfcc.AcceptWaveform(16000, wave.Range(8000, wave.Dim() - 8000));
  mfcc.InputFinished();
  EXPECT_TRUE(AllFrames(&mfcc).Equal(MfccOfPieces(wave, {wave.Dim()})));
}

TEST(OnlineMfccTest, WrongSampleRateIsAnError) {
  OnlineMfcc mfcc(EngineOptions());
  Vector<BaseFloat> wave(100);
  EXPECT_NE(ErrorOf([&] {
              mfcc.AcceptWaveform(8000, wave);
            }).find("Sampling frequency mismatch, expected 16000, got 8000"),
            std::string::npos);
}

std::vector<BaseFloat> Values(const VectorBase<BaseFloat> &v) {
  return std::vector<BaseFloat>(v.Data(), v.Data() + v.Dim());
}

TEST(OnlineSpliceFramesTest, WaitsForRightContextUntilTheLastFrameAndClampsEdges) {
  Matrix<BaseFloat> frames(6, 1);
  for (int32 t = 0; t < 6; t++) frames(t, 0) = t;
  MatrixFeature src(frames);
  OnlineSpliceOptions opts;
  opts.left_context = 3;
  opts.right_context = 3;
  OnlineSpliceFrames splice(opts, &src);
  EXPECT_EQ(splice.Dim(), 7);
  src.ready_ = 2;
  EXPECT_EQ(splice.NumFramesReady(), 0);
  src.ready_ = 5;
  EXPECT_EQ(splice.NumFramesReady(), 2);
  Vector<BaseFloat> out(7);
  splice.GetFrame(1, &out);
  EXPECT_EQ(Values(out), (std::vector<BaseFloat>{0, 0, 0, 1, 2, 3, 4}));
  src.ready_ = 6;
  src.finished_ = true;
  EXPECT_EQ(splice.NumFramesReady(), 6);
  splice.GetFrame(4, &out);
  EXPECT_EQ(Values(out), (std::vector<BaseFloat>{1, 2, 3, 4, 5, 5, 5}));
}

TEST(OnlineCmvnTest, SubtractsTheWindowMeanSmoothedWithGlobalStats) {
  // One dimension, frames 1..T; global stats of 10 frames with mean 100.
  const int32 T = 700;
  Matrix<BaseFloat> frames(T, 1);
  for (int32 t = 0; t < T; t++) frames(t, 0) = t + 1;
  MatrixFeature src(frames);
  src.ready_ = T;
  Matrix<double> global(2, 2);
  global(0, 0) = 1000;
  global(0, 1) = 10;
  OnlineCmvnOptions opts;
  OnlineCmvn cmvn(opts, OnlineCmvnState(global), &src);
  Vector<BaseFloat> out(1);
  // Frame 0: window sum 1 (count 1) plus 200 global frames of mean 100.
  cmvn.GetFrame(0, &out);
  EXPECT_NEAR(out(0), 1 - (1 + 20000.0) / 201, 1e-4);
  // Frame 449: count 450 plus 150 global frames.
  cmvn.GetFrame(449, &out);
  EXPECT_NEAR(out(0), 450 - (450 * 451 / 2.0 + 15000) / 600, 1e-3);
  // Frame 699: the window holds frames 100..699 (values 101..700) alone.
  cmvn.GetFrame(699, &out);
  EXPECT_NEAR(out(0), 700 - (101 + 700) / 2.0, 1e-3);
  // Going back to an earlier frame uses the cached stats.
  cmvn.GetFrame(3, &out);
  EXPECT_NEAR(out(0), 4 - (10 + 20000.0) / 204, 1e-4);
  EXPECT_EQ(ErrorOf([&] { cmvn.SetState(OnlineCmvnState(global)); }),
            "You cannot call SetState() after processing data.");
  OnlineCmvn no_global(opts, OnlineCmvnState(), &src);
  EXPECT_EQ(ErrorOf([&] { no_global.GetFrame(0, &out); }), "Global CMN stats are required");
}

TEST(OnlineTransformTest, LinearAndAffineFormsAndBadWidth) {
  Matrix<BaseFloat> frames(2, 2);
  frames(0, 0) = 1;
  frames(0, 1) = 2;
  frames(1, 0) = 3;
  frames(1, 1) = 4;
  MatrixFeature src(frames);
  src.ready_ = 2;
  Matrix<BaseFloat> affine(1, 3);
  affine(0, 0) = 10;
  affine(0, 1) = 1;
  affine(0, 2) = 0.5;
  OnlineTransform transform(affine, &src);
  OnlineCacheFeature cache(&transform);
  Matrix<BaseFloat> out(2, 1);
  cache.GetFrames({1, 0}, &out);
  EXPECT_FLOAT_EQ(out(0, 0), 34.5);
  EXPECT_FLOAT_EQ(out(1, 0), 12.5);
  Vector<BaseFloat> one(1);
  cache.GetFrame(1, &one);
  EXPECT_FLOAT_EQ(one(0), 34.5);
  OnlineTransform linear(affine.Range(0, 1, 0, 2), &src);
  linear.GetFrame(0, &one);
  EXPECT_FLOAT_EQ(one(0), 12);
  Matrix<BaseFloat> wide(1, 4);
  EXPECT_EQ(ErrorOf([&] { OnlineTransform bad(wide, &src); }),
            "Dimension mismatch: source features have dimension 2 and LDA #cols is 4");
}

}  // namespace
}  // namespace kaldi
