#include "nnet3/nnet-packed-weights.h"

#include <gtest/gtest.h>

#include <random>

namespace kaldi {
namespace nnet3 {
namespace {

TEST(PackedWeightsTest, EqualsTheAffineMapForEveryShape) {
  std::mt19937 random(3);
  std::normal_distribution<float> gauss;
  // Row counts around the 8-row groups, widths around the 8-column blocks
  // and the 256-column panels; with and without a bias.
  for (int32 rows : {1, 7, 8, 9, 24}) {
    for (auto dims : {std::make_pair(1, 1), std::make_pair(5, 13), std::make_pair(300, 16),
                      std::make_pair(513, 9)}) {
      Matrix<BaseFloat> in(rows, dims.first), weights(dims.second, dims.first);
      for (int32 r = 0; r < rows; r++)
        for (int32 c = 0; c < dims.first; c++) in(r, c) = gauss(random);
      for (int32 r = 0; r < dims.second; r++)
        for (int32 c = 0; c < dims.first; c++) weights(r, c) = gauss(random);
      Vector<BaseFloat> bias(dims.second);
      for (int32 c = 0; c < dims.second; c++) bias(c) = gauss(random);
      const bool with_bias = rows % 2 == 1;
      PackedWeights packed;
      packed.Init(weights);
      Matrix<BaseFloat> ours(rows, dims.second), expected(rows, dims.second);
      packed.Multiply(in, with_bias ? &bias : nullptr, &ours);
      if (with_bias) expected.CopyRowsFromVec(bias);
      expected.AddMatMat(1.0, in, kNoTrans, weights, kTrans, 1.0);
      for (int32 r = 0; r < rows; r++)
        for (int32 c = 0; c < dims.second; c++)
          ASSERT_NEAR(ours(r, c), expected(r, c), 1e-4 * std::sqrt(dims.first))
              << rows << " x " << dims.first << " x " << dims.second;
    }
  }
}

}  // namespace
}  // namespace nnet3
}  // namespace kaldi
