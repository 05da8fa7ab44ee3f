/*
 * Checks that the online MFCC gives the same frames however the audio is cut, and that frames
 * appear as soon as their samples do. The helpers feed a recording in pieces to a fresh extractor
 * and collect its frames in a matrix, which is compared with a stored reference or with another
 * run. Other tests drive one extractor step by step through the finished mark, its reversal and a
 * refused sampling rate.
 */
#include "decoder-ext/feat/online-feature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feat/feature-test-util.h"
#include "matrix/matrix-test-util.h"

namespace kaldi {
namespace {

// Dither is off because it adds random noise, and the tests compare runs for exact equality. A
// high_freq below zero counts down from the Nyquist frequency: 8000 - 400 = 7600 Hz at 16 kHz.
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
    // The stored reference is matched within a tolerance, but a split must equal the whole
    // exactly. The 399, 1, 7 cycle starts one sample short of a window.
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
  // 1 + (8000 - 400) / 160 = 48 with the division rounded down; after 16000 samples the same sum
  // gives 98.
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
  // The 320 samples kept from the start of frame 48 join the new audio, so the result equals an
  // uninterrupted run.
  mfcc.AcceptWaveform(16000, wave.Range(8000, wave.Dim() - 8000));
  mfcc.InputFinished();
  EXPECT_TRUE(AllFrames(&mfcc).Equal(MfccOfPieces(wave, {wave.Dim()})));
}

TEST(OnlineMfccTest, WrongSampleRateIsAnError) {
  OnlineMfcc mfcc(EngineOptions());
  // The piece must not be empty, or AcceptWaveform would return before comparing the rates.
  Vector<BaseFloat> wave(100);
  EXPECT_NE(ErrorOf([&] {
              mfcc.AcceptWaveform(8000, wave);
            }).find("Sampling frequency mismatch, expected 16000, got 8000"),
            std::string::npos);
}

}  // namespace
}  // namespace kaldi
