/*
 * Packs a weight matrix, transposed and clipped on request, into zero-padded column panels, and
 * multiplies input rows by them with a kernel picked for the CPU. Packing is done once per matrix,
 * while the input is clipped on each product.
 */
#include "tensors/cpu/packed_gemm.h"

#include <algorithm>
#include <new>

#include "common/logging.h"
#include "tensors/cpu/packed_gemm_kernels.h"

namespace marian {
namespace cpu {

PackedMatrix::PackedMatrix(const Matrix& w, bool transposed, float clip)
    : k_(transposed ? w.cols : w.rows), n_(transposed ? w.rows : w.cols) {
  // For k = 3 and n = 20 there are two panels, 2 * 3 * 16 = 96 floats.
  size_t size = (size_t)panelCount() * k_ * kPanelWidth;
  if (size == 0) return;
  // aligned_alloc wants a multiple of the alignment; panels are 64 bytes wide.
  float* panels = static_cast<float*>(std::aligned_alloc(64, size * sizeof(float)));
  if (!panels) throw std::bad_alloc();
  panels_.reset(panels, Free());
  for (int p = 0; p < panelCount(); ++p) {
    float* out = panels + (size_t)p * k_ * kPanelWidth;
    for (int kk = 0; kk < k_; ++kk) {
      for (int j = 0; j < kPanelWidth; ++j) {
        int col = p * kPanelWidth + j;
        // Padding stays zero: with n = 20 the second panel holds columns 16 to 19 and twelve
        // zeros.
        float v = 0.f;
        if (col < n_)
          v = transposed ? w.data[(size_t)col * w.cols + kk] : w.data[(size_t)kk * w.cols + col];
        if (clip != 0.f) v = std::max(-clip, std::min(clip, v));
        out[kk * kPanelWidth + j] = v;
      }
    }
  }
}

Matrix affine(const Matrix& x, const PackedMatrix& w, const Matrix* b, float clip) {
  // The CPU is queried once, on the first call.
  static const auto multiply = cpuHasAvx2Fma() ? multiplyPackedAvx2 : multiplyPackedPortable;
  ABORT_IF(x.cols != w.rows(), "Product of a matrix with {} columns and one with {} rows", x.cols,
           w.rows());
  Matrix y = Matrix::uninitialized(x.rows, w.cols());
  const float* bias = b ? b->data.data() : nullptr;
  if (clip == 0.f) {
    multiply(x.data.data(), x.rows, w, bias, y.data.data());
  } else {
    // x is const, so clipping works on a copy.
    Matrix clipped = x;
    for (float& v : clipped.data) v = std::max(-clip, std::min(clip, v));
    multiply(clipped.data.data(), x.rows, w, bias, y.data.data());
  }
  return y;
}

}  // namespace cpu
}  // namespace marian
