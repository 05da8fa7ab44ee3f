/*
 * Compares the in-place softmax and activation functions with their formulas on random rows. Each
 * test seeds its own engine, so its inputs repeat from run to run, and tries lengths with and
 * without a partial block of eight.
 */
#include "tensors/cpu/ops.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace marian {
namespace cpu {
namespace {

std::vector<float> randomRow(int n, float scale, std::mt19937& engine) {
  std::uniform_real_distribution<float> uniform(-scale, scale);
  std::vector<float> row(n);
  for (float& v : row) v = uniform(engine);
  return row;
}

// Lengths around the four- and eight-lane steps and their scalar tails.
const int kLengths[] = {1, 3, 4, 7, 8, 9, 13, 31, 1000};

TEST(OpsTest, LogSoftmaxMatchesTheDefinition) {
  std::mt19937 engine(1);
  for (int n : kLengths) {
    SCOPED_TRACE(n);
    std::vector<float> row = randomRow(n, 20.f, engine);
    // Reference in double precision; subtracting the maximum makes the largest exponent 0, so the
    // sum is at least 1.
    double max = *std::max_element(row.begin(), row.end()), sum = 0;
    for (float v : row) sum += std::exp(v - max);
    std::vector<float> out = row;
    logSoftmaxInPlace(out.data(), n);
    // The tolerance grows with the distance from the maximum: an element 40 below it may be off by
    // 8.1e-5.
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(out[i], row[i] - max - std::log(sum), 2e-6 * std::abs(row[i] - max) + 1e-6)
          << "element " << i;
  }
}

TEST(OpsTest, SoftmaxSumsToOneAndKeepsRatios) {
  std::mt19937 engine(2);
  for (int n : kLengths) {
    SCOPED_TRACE(n);
    std::vector<float> row = randomRow(n, 10.f, engine), out = row;
    softmaxInPlace(out.data(), n);
    double total = 0;
    for (int i = 0; i < n; ++i) {
      total += out[i];
      // The maximum and the sum cancel in the ratio, so its logarithm must give back the input
      // difference.
      ASSERT_NEAR(std::log(out[i] / out[0]), row[i] - row[0], 1e-4);
    }
    EXPECT_NEAR(total, 1.0, 1e-5);
  }
}

TEST(OpsTest, ActivationsMatchTheirDefinitions) {
  std::mt19937 engine(3);
  struct Case {
    std::string name;
    double a;  // x * sigmoid(a x); 0 for relu
  };
  for (const Case& c : {Case{"swish", 1.0}, Case{"gelu", 1.702}, Case{"relu", 0.0}}) {
    for (int n : kLengths) {
      SCOPED_TRACE(c.name + " " + std::to_string(n));
      Matrix x(1, n);
      std::vector<float> in = randomRow(n, 30.f, engine);
      std::copy(in.begin(), in.end(), x.data.begin());
      activateInPlace(x, c.name);
      for (int i = 0; i < n; ++i) {
        double v = in[i];
        // Relu needs its own branch, since a = 0 in the other formula would give v / 2.
        double want = c.a == 0 ? std::max(0.0, v) : v / (1 + std::exp(-c.a * v));
        ASSERT_NEAR(x.data[i], want, 1e-6 * std::max(1.0, std::abs(want))) << "element " << i;
      }
    }
  }
}

TEST(OpsDeathTest, UnknownActivationAborts) {
  Matrix x(1, 1);
  // The abort ends the process, so the call runs in a death test's child process.
  EXPECT_DEATH(activateInPlace(x, "tanh"), "Invalid activation name 'tanh'");
}

}  // namespace
}  // namespace cpu
}  // namespace marian
