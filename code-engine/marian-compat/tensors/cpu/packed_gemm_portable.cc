/*
 * Multiplies rows by packed weights in plain C++, panel by panel, summing sixteen columns at a
 * time over k before adding the bias.
 */
#include <algorithm>

#include "tensors/cpu/packed_gemm_kernels.h"

namespace marian {
namespace cpu {

void multiplyPackedPortable(const float* a, int m, const PackedMatrix& w, const float* bias,
                            float* c) {
  constexpr int kWidth = PackedMatrix::kPanelWidth;
  int k = w.rows(), n = w.cols();
  for (int p = 0; p < w.panelCount(); ++p) {
    const float* panel = w.panel(p);
    int col = p * kWidth, cols = std::min(kWidth, n - col);
    for (int r = 0; r < m; ++r) {
      const float* x = a + (size_t)r * k;
      float acc[kWidth] = {};
      for (int kk = 0; kk < k; ++kk)
        for (int j = 0; j < kWidth; ++j) acc[j] += x[kk] * panel[kk * kWidth + j];
      float* out = c + (size_t)r * n + col;
      // Only real columns are stored: for n = 20 the second panel writes four sums and drops
      // twelve from the padding.
      for (int j = 0; j < cols; ++j) out[j] = bias ? acc[j] + bias[col + j] : acc[j];
    }
  }
}

}  // namespace cpu
}  // namespace marian
