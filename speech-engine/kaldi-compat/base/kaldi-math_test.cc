/*
 * Checks the math helpers against hand-worked values, ranges and exact bit patterns. The log,
 * integer and range tests stand alone. The Gaussian test compares three routes to the same
 * numbers: the formula written out over rand_r, RandGauss one value at a time, and RandGaussFill.
 * They agree only if each route starts from an equal state and consumes the uniforms in the same
 * order.
 */
#include "base/kaldi-math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kaldi {
namespace {

TEST(KaldiMathTest, LogAddAndLogSub) {
  EXPECT_NEAR(LogAdd(Log(2.0), Log(3.0)), Log(5.0), 1e-12);
  EXPECT_NEAR(LogAdd(Log(2.0f), Log(3.0f)), Log(5.0f), 1e-6);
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
  // The quotient goes toward negative infinity: -3.5 becomes -4, where plain C++ division would
  // truncate to -3.
  EXPECT_EQ(DivideRoundingDown(-7, 2), -4);
  EXPECT_EQ(DivideRoundingDown(7, -2), -4);
  EXPECT_EQ(Gcd(12, 18), 6);
  EXPECT_EQ(Lcm(4, 6), 12);
}

TEST(KaldiMathTest, RandomHelpersStayInRange) {
  RandomState state;
  for (int i = 0; i < 1000; i++) {
    int32 r = RandInt(-3, 3, &state);
    EXPECT_GE(r, -3);
    EXPECT_LE(r, 3);
    float u = RandUniform(&state);
    EXPECT_GT(u, 0.0f);
    EXPECT_LT(u, 1.0f);
  }
}

// Comparing representations is stricter than comparing floats with ==, which would take 0.0 and
// -0.0 as equal.
uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

TEST(KaldiMathTest, GaussianFillRepeatsTheSingleDrawsBitForBit) {
  // Each draw written out from the generator: Box-Muller in float over two
  // uniforms, the first under the logarithm; lengths around the fill's
  // blocks of 64, from a seeded state and from the process-wide one.
  for (int32 n : {0, 1, 63, 64, 65, 200}) {
    // Both copies are taken before anything is drawn, so all three states start from one seed.
    RandomState state, replay = state, single = state;
    std::vector<float> filled(n);
    RandGaussFill(filled.data(), n, &state);
    for (int32 i = 0; i < n; i++) {
      // Adding 1 keeps u1 above zero, so its logarithm stays finite.
      const float u1 = static_cast<float>((rand_r(&replay.seed) + 1.0) / (RAND_MAX + 2.0));
      const float u2 = static_cast<float>((rand_r(&replay.seed) + 1.0) / (RAND_MAX + 2.0));
      const float expected =
          std::sqrt(-2.0f * std::log(u1)) * std::cos(static_cast<float>(2 * M_PI * u2));
      ASSERT_EQ(Bits(filled[i]), Bits(expected)) << n << " " << i;
      ASSERT_EQ(Bits(RandGauss(&single)), Bits(expected)) << n << " " << i;
    }
    // The fill must use up exactly two generator steps per value, and none for n = 0.
    EXPECT_EQ(state.seed, replay.seed);
  }
  std::srand(5);
  std::vector<float> shared(100);
  RandGaussFill(shared.data(), 100, nullptr);
  // Seeding again rewinds rand(), so the single draws replay what the fill consumed.
  std::srand(5);
  for (int32 i = 0; i < 100; i++) ASSERT_EQ(Bits(shared[i]), Bits(RandGauss())) << i;
}

}  // namespace
}  // namespace kaldi
