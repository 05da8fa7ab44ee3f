#include "nnet3/nnet-packed-weights.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace kaldi {
namespace nnet3 {
namespace {

TEST(PackedWeightsTest, EqualsTheAffineMapForEveryShape) {
  std::mt19937 random(3);
  std::normal_distribution<float> gauss;
  // Row counts around the 8-row groups, widths around the 8-column blocks
  // and the 256-column panels, the input whole or in parts (600 in two parts
  // of 300 puts panel edges at 256, 300 and 556); with and without a bias.
  struct Dims {
    int32 in, out, part;
  };
  for (int32 rows : {1, 7, 8, 9, 24}) {
    for (Dims dims : {Dims{1, 1, 0}, Dims{5, 13, 0}, Dims{300, 16, 0}, Dims{513, 9, 0},
                      Dims{600, 11, 300}, Dims{10, 3, 5}}) {
      Matrix<BaseFloat> in(rows, dims.in), weights(dims.out, dims.in);
      for (int32 r = 0; r < rows; r++)
        for (int32 c = 0; c < dims.in; c++) in(r, c) = gauss(random);
      for (int32 r = 0; r < dims.out; r++)
        for (int32 c = 0; c < dims.in; c++) weights(r, c) = gauss(random);
      Vector<BaseFloat> bias(dims.out);
      for (int32 c = 0; c < dims.out; c++) bias(c) = gauss(random);
      const bool with_bias = rows % 2 == 1;
      PackedWeights packed;
      packed.Init(weights, dims.part);
      Matrix<BaseFloat> ours(rows, dims.out), expected(rows, dims.out);
      packed.Multiply(in, with_bias ? &bias : nullptr, &ours);
      if (with_bias) expected.CopyRowsFromVec(bias);
      expected.AddMatMat(1.0, in, kNoTrans, weights, kTrans, 1.0);
      for (int32 r = 0; r < rows; r++)
        for (int32 c = 0; c < dims.out; c++)
          ASSERT_NEAR(ours(r, c), expected(r, c), 1e-4 * std::sqrt(dims.in))
              << rows << " x " << dims.in << " x " << dims.out << " in parts of " << dims.part;
    }
  }
}

// Each panel's sum is taken from zero and then added to the output, as a
// general matrix product adds its sums to what the output holds. Beside a
// bias of 2^24 (where floats are 2 apart) every unit added one at a time
// would be lost; sums of whole panels of ones are kept exactly.
TEST(PackedWeightsTest, EachPanelIsSummedBeforeItIsAddedToTheOutput) {
  struct Dims {
    int32 in, part;
  };
  for (Dims dims : {Dims{200, 0}, Dims{600, 300}}) {
    Matrix<BaseFloat> in(3, dims.in), weights(5, dims.in);
    in.Set(1.0);
    weights.Set(1.0);
    Vector<BaseFloat> bias(5);
    bias.Set(16777216.0f);
    PackedWeights packed;
    packed.Init(weights, dims.part);
    Matrix<BaseFloat> out(3, 5);
    packed.Multiply(in, &bias, &out);
    for (int32 r = 0; r < 3; r++)
      for (int32 c = 0; c < 5; c++) ASSERT_EQ(out(r, c), 16777216.0f + dims.in) << dims.in;
  }
}

TEST(PackedWeightsTest, EveryRowIsTheSameWhateverTheRowsAroundIt) {
  std::mt19937 random(5);
  std::normal_distribution<float> gauss;
  // Rows around the register tiles' row groups and the several chunks of a
  // batch; outputs with partial tiles and blocks; panels cut by the parts.
  struct Dims {
    int32 in, out, part;
  };
  for (Dims dims : {Dims{600, 35, 300}, Dims{45, 17, 0}}) {
    Matrix<BaseFloat> weights(dims.out, dims.in);
    for (int32 r = 0; r < dims.out; r++)
      for (int32 c = 0; c < dims.in; c++) weights(r, c) = gauss(random);
    Vector<BaseFloat> bias(dims.out);
    for (int32 c = 0; c < dims.out; c++) bias(c) = gauss(random);
    PackedWeights packed;
    packed.Init(weights, dims.part);
    for (int32 rows : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 24, 48, 96}) {
      Matrix<BaseFloat> in(rows, dims.in);
      for (int32 r = 0; r < rows; r++)
        for (int32 c = 0; c < dims.in; c++) in(r, c) = gauss(random);
      const Vector<BaseFloat> *biases[] = {nullptr, &bias};
      for (const Vector<BaseFloat> *b : biases) {
        Matrix<BaseFloat> all(rows, dims.out), alone(1, dims.out);
        packed.Multiply(in, b, &all);
        for (int32 r = 0; r < rows; r++) {
          packed.Multiply(SubMatrix<BaseFloat>(in, r, 1, 0, dims.in), b, &alone);
          ASSERT_EQ(std::memcmp(all.RowData(r), alone.RowData(0), dims.out * sizeof(BaseFloat)), 0)
              << "row " << r << " of " << rows << ", " << dims.in << " x " << dims.out
              << " in parts of " << dims.part << (b != nullptr ? " with" : " without") << " bias";
        }
      }
    }
  }
}

TEST(PackedWeightsTest, UnpackGivesBackTheWeightsBitForBit) {
  std::mt19937 random(9);
  std::normal_distribution<float> gauss;
  // Partial output blocks, several panels, panels cut by the parts.
  struct Dims {
    int32 in, out, part;
  };
  for (Dims dims : {Dims{600, 35, 300}, Dims{513, 9, 0}, Dims{10, 3, 5}}) {
    Matrix<BaseFloat> weights(dims.out, dims.in);
    for (int32 r = 0; r < dims.out; r++)
      for (int32 c = 0; c < dims.in; c++) weights(r, c) = gauss(random);
    PackedWeights packed;
    packed.Init(weights, dims.part);
    const Matrix<BaseFloat> unpacked = packed.Unpack();
    ASSERT_EQ(unpacked.NumRows(), dims.out);
    ASSERT_EQ(unpacked.NumCols(), dims.in);
    for (int32 r = 0; r < dims.out; r++)
      EXPECT_EQ(std::memcmp(unpacked.RowData(r), weights.RowData(r), dims.in * sizeof(BaseFloat)),
                0)
          << "row " << r << " of " << dims.out << " x " << dims.in;
  }
}

}  // namespace
}  // namespace nnet3
}  // namespace kaldi
