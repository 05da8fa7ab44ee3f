/*
 * Checks products with packed weights against a plain triple loop in double precision. Inputs come
 * from fixed-seed generators, and each shape runs through both affine and multiplyPackedPortable,
 * which must land within a tolerance of the loop's result. Further tests demand bit-equal rows
 * whatever the batch size, and an abort when the inner dimensions differ.
 */
#include "tensors/cpu/packed_gemm.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "tensors/cpu/packed_gemm_kernels.h"

namespace marian {
namespace cpu {
namespace {

Matrix random(int rows, int cols, std::mt19937& engine) {
  std::uniform_real_distribution<float> uniform(-1.f, 1.f);
  Matrix m(rows, cols);
  for (float& v : m.data) v = uniform(engine);
  return m;
}

// x · op(w) + b in double, inputs clipped.
std::vector<double> reference(const Matrix& x, const Matrix& w, bool transposed, const Matrix* b,
                              float clip) {
  // A clip of 0 means no clipping; without this case the clamp would turn every value into 0.
  auto clipped = [clip](float v) { return clip == 0.f ? v : std::max(-clip, std::min(clip, v)); };
  // Transposed weights are stored n by k, so their row count gives the output width.
  int k = x.cols, n = transposed ? w.rows : w.cols;
  std::vector<double> y((size_t)x.rows * n);
  for (int r = 0; r < x.rows; ++r)
    for (int c = 0; c < n; ++c) {
      double sum = b ? b->data[c] : 0.0;
      for (int i = 0; i < k; ++i)
        sum += (double)clipped(x.row(r)[i]) * clipped(transposed ? w.row(c)[i] : w.row(i)[c]);
      y[(size_t)r * n + c] = sum;
    }
  return y;
}

struct Shape {
  int m, k, n;
  bool transposed, bias;
  float clip;
};

// Tile row remainders (1..5 of 6), partial column panels, several depth
// blocks of 512 with a short last one, more rows than one row block of 60,
// an empty inner dimension, transposed weights, clipping.
const Shape kShapes[] = {
    {1, 1, 1, false, true, 0.f},    {5, 37, 17, false, true, 0.f},
    {6, 64, 16, true, false, 0.f},  {7, 1100, 40, false, true, 0.f},
    {61, 96, 33, true, true, 0.f},  {13, 512, 48, false, false, 0.f},
    {4, 0, 20, false, true, 0.f},   {9, 70, 30, true, true, 0.4f},
    {3, 2050, 5, true, false, 0.f},
};

TEST(PackedGemmTest, KernelsMatchTheDefinitionAcrossShapes) {
  std::mt19937 engine(7);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.m << "x" << s.k << "x" << s.n << " transposed "
                                    << s.transposed << " clip " << s.clip);
    Matrix x = random(s.m, s.k, engine);
    Matrix w = s.transposed ? random(s.n, s.k, engine) : random(s.k, s.n, engine);
    Matrix b = random(1, s.n, engine);
    const Matrix* bias = s.bias ? &b : nullptr;
    PackedMatrix packed(w, s.transposed, s.clip);
    ASSERT_EQ(packed.rows(), s.k);
    ASSERT_EQ(packed.cols(), s.n);
    auto want = reference(x, w, s.transposed, bias, s.clip);

    Matrix viaAffine = affine(x, packed, bias, s.clip);
    Matrix portable = Matrix::uninitialized(s.m, s.n);
    // The portable kernel takes raw inputs and no clip argument, so x is clipped here first; the
    // weights got their clip when they were packed.
    Matrix clippedX = x;
    for (float& v : clippedX.data) v = s.clip == 0.f ? v : std::max(-s.clip, std::min(s.clip, v));
    multiplyPackedPortable(clippedX.data.data(), s.m, packed, bias ? b.data.data() : nullptr,
                           portable.data.data());
    ASSERT_EQ(viaAffine.rows, s.m);
    ASSERT_EQ(viaAffine.cols, s.n);
    // Float rounding error builds up with the number of summed terms: k = 1100 allows about
    // 3.3e-4. The added 1 keeps the bound above zero when k is 0.
    double tolerance = 1e-5 * std::sqrt((double)s.k + 1);
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_NEAR(viaAffine.data[i], want[i], tolerance) << "element " << i;
      ASSERT_NEAR(portable.data[i], want[i], tolerance) << "element " << i;
    }
  }
}

// A row's result is bit-identical whether it is multiplied alone or among
// others, so batch sizes and beam widths do not change scores.
TEST(PackedGemmTest, RowResultDoesNotDependOnTheOtherRows) {
  std::mt19937 engine(11);
  Matrix x = random(67, 1030, engine), w = random(1030, 35, engine), b = random(1, 35, engine);
  PackedMatrix packed(w, false);
  Matrix all = affine(x, packed, &b);
  // The 67 rows split into a block of 60 and a rest of 7. These picks cover both edges of the
  // first tile of 6, the start of the next tile, both sides of the block boundary, and row 66,
  // which is left over after the last full tile.
  for (int r : {0, 5, 6, 59, 60, 66}) {
    Matrix one(1, x.cols);
    std::copy(x.row(r), x.row(r) + x.cols, one.row(0));
    Matrix alone = affine(one, packed, &b);
    for (int c = 0; c < all.cols; ++c)
      ASSERT_EQ(alone.row(0)[c], all.row(r)[c]) << "row " << r << " column " << c;
  }
}

TEST(PackedGemmDeathTest, InnerDimensionMismatchAborts) {
  std::mt19937 engine(3);
  PackedMatrix packed(random(8, 4, engine), false);
  EXPECT_DEATH(affine(random(2, 5, engine), packed, nullptr),
               "Product of a matrix with 5 columns and one with 8 rows");
}

}  // namespace
}  // namespace cpu
}  // namespace marian
