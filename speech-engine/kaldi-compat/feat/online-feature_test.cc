/*
 * Checks the online feature classes against small inputs whose results can be worked out by hand.
 * Each test builds a MatrixFeature over a fixed matrix and sets how many frames it reports as
 * ready, then reads frames through the class under test. Failures are checked by comparing the
 * text that ErrorOf returns.
 */
#include "feat/online-feature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feat/feature-test-util.h"
#include "matrix/matrix-test-util.h"

namespace kaldi {
namespace {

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
  // Frame 0 needs frames up to 3, so with 2 ready the count stays at 0 rather than going negative.
  // With 5 ready it is 5 - 3 = 2.
  src.ready_ = 2;
  EXPECT_EQ(splice.NumFramesReady(), 0);
  src.ready_ = 5;
  EXPECT_EQ(splice.NumFramesReady(), 2);
  Vector<BaseFloat> out(7);
  // Frame 1 covers -2..4, and the indexes below 0 repeat frame 0.
  splice.GetFrame(1, &out);
  EXPECT_EQ(Values(out), (std::vector<BaseFloat>{0, 0, 0, 1, 2, 3, 4}));
  // Once the source is finished no right context is awaited. Frame 4 covers 1..7, and 6 and 7
  // repeat frame 5.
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
  // The expected values below rest on the default options: a window of 600 frames, filled up with
  // at most 200 global frames.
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
  // At frame 0 the window is short and there are no global stats to fill it.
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
  // One column more than the input dimension makes the last one an offset: frame 1 gives 10 * 3 +
  // 1 * 4 + 0.5 = 34.5.
  Matrix<BaseFloat> affine(1, 3);
  affine(0, 0) = 10;
  affine(0, 1) = 1;
  affine(0, 2) = 0.5;
  OnlineTransform transform(affine, &src);
  OnlineCacheFeature cache(&transform);
  Matrix<BaseFloat> out(2, 1);
  // Rows follow the requested order, so row 0 holds frame 1.
  cache.GetFrames({1, 0}, &out);
  EXPECT_FLOAT_EQ(out(0, 0), 34.5);
  EXPECT_FLOAT_EQ(out(1, 0), 12.5);
  Vector<BaseFloat> one(1);
  cache.GetFrame(1, &one);
  EXPECT_FLOAT_EQ(one(0), 34.5);
  // Without the offset column, frame 0 gives 10 + 2 = 12.
  OnlineTransform linear(affine.Range(0, 1, 0, 2), &src);
  linear.GetFrame(0, &one);
  EXPECT_FLOAT_EQ(one(0), 12);
  Matrix<BaseFloat> wide(1, 4);
  EXPECT_EQ(ErrorOf([&] { OnlineTransform bad(wide, &src); }),
            "Dimension mismatch: source features have dimension 2 and LDA #cols is 4");
}

}  // namespace
}  // namespace kaldi
