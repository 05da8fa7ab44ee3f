#pragma once

#include <vector>

namespace marian {

// A row-major float32 matrix: the unit of computation of the CPU forward pass.
struct Matrix {
  int rows{0};
  int cols{0};
  std::vector<float> data;

  Matrix() = default;
  Matrix(int rowCount, int colCount, float fill = 0.f)
      : rows(rowCount), cols(colCount), data((size_t)rowCount * colCount, fill) {}

  float* row(int r) { return data.data() + (size_t)r * cols; }
  const float* row(int r) const { return data.data() + (size_t)r * cols; }
};

}  // namespace marian
