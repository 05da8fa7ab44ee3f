#pragma once

#include <cstdlib>
#include <memory>

#include "tensors/matrix.h"

namespace marian {
namespace cpu {

// A weight matrix op(W) [k, n] repacked once for products x · op(W): column
// panels of kPanelWidth, each stored k-major and zero-padded, so a product
// streams the weights without re-packing them on every call. Every output
// element is summed over k in order, so a row's result does not depend on
// how many other rows the product has. Copies share the packed panels, which
// are never written after packing.
//
// The speech engine multiplies with packed weights of its own
// (kaldi::nnet3::PackedWeights), kept apart on purpose. Its layout serves a
// chunk's 8 to 96 rows: W (output x input) in panels of 256 inputs that never
// cross the parts its input comes in, each panel in blocks of 8 output
// columns. This one serves the decoder's few rows, one per live hypothesis,
// in 16-column k-major panels, and clips for clip-gemm. Each keeps its own
// promise of bit-identical rows, tested on its own kernels: here a row's
// scores do not change with batch size or beam width; there a chunk's rows
// are the same whether it is computed alone or in one pass with other ready
// chunks. One shared kernel would tie two deliverables to one layout.
class PackedMatrix {
public:
  static constexpr int kPanelWidth = 16;

  PackedMatrix() = default;
  // Packs op(w), op = transpose when `transposed`; with clip != 0 the values
  // are clipped to [-clip, clip] first.
  PackedMatrix(const Matrix& w, bool transposed, float clip = 0.f);

  int rows() const { return k_; }  // inner dimension k
  int cols() const { return n_; }  // output columns n
  int panelCount() const { return (n_ + kPanelWidth - 1) / kPanelWidth; }
  // Panel p: k rows of kPanelWidth floats, 32-byte aligned.
  const float* panel(int p) const { return panels_.get() + (size_t)p * k_ * kPanelWidth; }

private:
  struct Free {
    void operator()(float* p) const { std::free(p); }
  };
  int k_{0}, n_{0};
  std::shared_ptr<const float> panels_;
};

// x · W + b, b one row broadcast over the rows of x (b may be null). With
// clip != 0 the rows of x are clipped to [-clip, clip] first (W was clipped
// when packed). REQUIRES: x.cols == w.rows(); b, if given, has w.cols() values.
Matrix affine(const Matrix& x, const PackedMatrix& w, const Matrix* b, float clip = 0.f);

}  // namespace cpu
}  // namespace marian
