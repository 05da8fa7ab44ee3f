/*
 * Checks the log-domain, integer and random helpers against known results, using a tolerance where
 * rounding enters and exact comparison elsewhere.
 */
#include "base/kaldi-math.h"

#include <gtest/gtest.h>

namespace kaldi {
namespace {

TEST(KaldiMathTest, LogAddAndLogSub) {
  EXPECT_NEAR(LogAdd(Log(2.0), Log(3.0)), Log(5.0), 1e-12);
  EXPECT_NEAR(LogAdd(Log(2.0f), Log(3.0f)), Log(5.0f), 1e-6);
  // Exact equality holds because the minus infinity term skips the Log1p step.
  EXPECT_EQ(LogAdd(kLogZeroDouble, 1.5), 1.5);
  EXPECT_NEAR(LogSub(Log(5.0), Log(3.0)), Log(2.0), 1e-12);
  EXPECT_EQ(LogSub(2.0, 2.0), kLogZeroDouble);
  EXPECT_THROW(LogSub(1.0, 2.0), KaldiFatalError);
}

TEST(KaldiMathTest, IntegerHelpers) {
  EXPECT_EQ(RoundUpToNearestPowerOfTwo(1), 1);
  EXPECT_EQ(RoundUpToNearestPowerOfTwo(5), 8);
  EXPECT_EQ(RoundUpToNearestPowerOfTwo(512), 512);
  EXPECT_EQ(DivideRoundingDown(7, 2), 3);
  // Plain integer division would give -3 here and in the next check.
  EXPECT_EQ(DivideRoundingDown(-7, 2), -4);
  EXPECT_EQ(DivideRoundingDown(7, -2), -4);
  EXPECT_EQ(Gcd(12, 18), 6);
  EXPECT_EQ(Lcm(4, 6), 12);
}

TEST(KaldiMathTest, RandomHelpersStayInRange) {
  RandomState state;
  // The draws test only the bounds, not the distribution.
  for (int i = 0; i < 1000; i++) {
    int32 r = RandInt(-3, 3, &state);
    EXPECT_GE(r, -3);
    EXPECT_LE(r, 3);
    float u = RandUniform(&state);
    EXPECT_GT(u, 0.0f);
    EXPECT_LT(u, 1.0f);
  }
}

}  // namespace
}  // namespace kaldi
