/*
 * Pins down frame counting, the analysis window and frame extraction with fixed numbers. The
 * default options give 400-sample frames every 160 samples, zero-padded to 512, and the expected
 * values are worked out for those sizes. Dither is turned off where single samples are compared,
 * because its random noise would hide them.
 */
#include "feat/feature-window.h"

#include <gtest/gtest.h>

#include <string>

#include "matrix/matrix-test-util.h"

namespace kaldi {
namespace {

TEST(FeatureWindowTest, FrameCounts) {
  struct Case {
    int64 samples;
    int32 snip, flushed, open;
  };
  // With snip_edges off, frame 0 covers samples -120 to 279, so the open count reaches 1 at 280
  // samples, while the flushed count is (samples + 80) / 160 rounded down.
  const Case cases[] = {{79, 0, 0, 0},      {279, 0, 2, 0},     {280, 0, 2, 1},
                        {399, 0, 2, 1},     {400, 1, 3, 1},     {560, 2, 4, 2},
                        {3000, 17, 19, 18}, {7919, 47, 49, 48}, {7920, 48, 50, 48},
                        {8000, 48, 50, 49}, {8079, 48, 50, 49}, {16000, 98, 100, 99}};
  FrameExtractionOptions snip, no_snip;
  no_snip.snip_edges = false;
  for (const Case &c : cases) {
    EXPECT_EQ(NumFrames(c.samples, snip, true), c.snip) << c.samples;
    EXPECT_EQ(NumFrames(c.samples, snip, false), c.snip) << c.samples;
    EXPECT_EQ(NumFrames(c.samples, no_snip, true), c.flushed) << c.samples;
    EXPECT_EQ(NumFrames(c.samples, no_snip, false), c.open) << c.samples;
  }
  EXPECT_EQ(FirstSampleOfFrame(3, snip), 480);
  EXPECT_EQ(FirstSampleOfFrame(0, no_snip), -120);
}

TEST(FeatureWindowTest, PoveyWindowValues) {
  FeatureWindowFunction window(FrameExtractionOptions{});
  ASSERT_EQ(window.window.Dim(), 400);
  EXPECT_EQ(window.window(0), 0.0f);
  EXPECT_NEAR(window.window(1), 0.000265150971, 1e-9);
  EXPECT_NEAR(window.window(2), 0.000861432694, 1e-9);
  EXPECT_NEAR(window.window(199), 0.999986827, 1e-7);
  // Samples 199 and 200 are the middle pair of 400, so symmetry makes them equal.
  EXPECT_EQ(window.window(199), window.window(200));
  EXPECT_NEAR(window.window(399), 0.0f, 1e-12);
  FrameExtractionOptions bad;
  bad.window_type = "triangle";
  EXPECT_NE(ErrorOf([&] { FeatureWindowFunction w(bad); }).find("Invalid window type triangle"),
            std::string::npos);
}

TEST(FeatureWindowTest, ExtractionMirrorsEdgesAndPreEmphasizes) {
  // A ramp without DC removal or window: the frame's samples after
  // pre-emphasis show where they came from.
  FrameExtractionOptions opts;
  opts.dither = 0.0;
  opts.remove_dc_offset = false;
  opts.window_type = "rectangular";
  opts.snip_edges = false;
  Vector<BaseFloat> wave(500);
  for (int32 i = 0; i < 500; i++) wave(i) = i + 1;
  FeatureWindowFunction window_function(opts);
  Vector<BaseFloat> window;
  ExtractWindow(0, wave, 0, opts, window_function, &window);
  ASSERT_EQ(window.Dim(), 512);
  // Frame 0 starts at -120: samples -120..-1 mirror to 119..0.
  EXPECT_NEAR(window(0), 0.03f * 120, 1e-5);
  // Sample -1 mirrors to sample 0, value 1, and its predecessor -2 to sample 1, value 2.
  EXPECT_FLOAT_EQ(window(119), 1 - 0.97f * 2);
  EXPECT_FLOAT_EQ(window(120), 1 - 0.97f * 1);
  EXPECT_FLOAT_EQ(window(121), 2 - 0.97f * 1);
  EXPECT_EQ(window(400), 0.0f);
  EXPECT_EQ(window(511), 0.0f);
  // Frame 3 ends at 480 + 120 = 600 > 500: sample 500 mirrors to 499.
  ExtractWindow(0, wave, 3, opts, window_function, &window);
  // The frame starts at 360, so index 140 is sample 500; it and its predecessor 499 both read
  // value 500.
  EXPECT_FLOAT_EQ(window(500 - 360), 500 - 0.97f * 500);
}

}  // namespace
}  // namespace kaldi
