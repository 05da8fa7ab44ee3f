/*
 * Pins the mel filter banks and the cepstral DCT and lifter constants to fixed expected values
 * within small tolerances, sampling a few bins and coefficients of a 40-bin setup.
 */
#include "feat/mel-computations.h"

#include <gtest/gtest.h>

namespace kaldi {
namespace {

TEST(MelBanksTest, BinSupportsAndWeightsOfTheEngineSettings) {
  MelBanksOptions opts(40);
  opts.low_freq = 20;
  opts.high_freq = -400;
  FrameExtractionOptions frame_opts;
  MelBanks banks(opts, frame_opts, 1.0);
  const auto &bins = banks.GetBins();
  ASSERT_EQ(bins.size(), 40u);
  EXPECT_EQ(bins[0].first, 1);
  ASSERT_EQ(bins[0].second.Dim(), 3);
  EXPECT_NEAR(bins[0].second(0), 0.260012209, 1e-6);
  EXPECT_NEAR(bins[0].second(1), 0.961812854, 1e-6);
  EXPECT_NEAR(bins[0].second(2), 0.36458087, 1e-6);
  // The first bin covers FFT bins 1 to 3, so both bins weight FFT bin 3: neighbouring triangles
  // overlap.
  EXPECT_EQ(bins[1].first, 3);
  EXPECT_NEAR(bins[1].second(2), 0.093474932, 1e-6);
  EXPECT_EQ(bins[39].first, 214);
  ASSERT_EQ(bins[39].second.Dim(), 30);
  EXPECT_NEAR(bins[39].second(0), 0.0467964374, 1e-6);
}

TEST(MelBanksTest, DctAndLifterConstants) {
  Matrix<BaseFloat> dct(40, 40);
  ComputeDctMatrix(&dct);
  // Row 0 is constant, sqrt(1/40).
  for (int32 n = 0; n < 40; n++) EXPECT_NEAR(dct(0, n), 0.158113882, 1e-7);
  EXPECT_NEAR(dct(1, 0), 0.223434404, 1e-7);
  Vector<BaseFloat> lifter(40);
  ComputeLifterCoeffs(22.0, &lifter);
  EXPECT_FLOAT_EQ(lifter(0), 1.0);
  EXPECT_NEAR(lifter(1), 2.5654633, 1e-6);
  EXPECT_FLOAT_EQ(lifter(11), 12.0);
  EXPECT_NEAR(lifter(22), 1.0, 1e-6);
  // Past i = Q = 22 the sine is negative, down to 1 - 11 = -10 at i = 33.
  EXPECT_NEAR(lifter(23), -0.565463245, 1e-6);
  EXPECT_NEAR(lifter(33), -10.0, 1e-5);
  EXPECT_NEAR(lifter(39), -6.20346785, 1e-5);
}

}  // namespace
}  // namespace kaldi
