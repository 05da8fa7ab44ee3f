#include "nnet3/nnet-packed-weights.h"

#include <algorithm>
#include <cstring>

namespace kaldi {
namespace nnet3 {

namespace {

typedef float Float8 __attribute__((vector_size(32)));
const int32 kBlock = 8;    // output columns per block
const int32 kMaxRows = 8;  // input rows per pass over a block
// Input columns per panel, so that the rows' slice of a panel stays in the
// L1 cache while the panel's blocks go by.
const int32 kPanel = 256;
// How far ahead of the current weights (in floats) to prefetch.
const int32 kPrefetchAhead = 512;

// Where the block of output columns [8b, 8b + 8) of the panel starting at
// input column k0 (with `depth` columns) begins.
size_t BlockOffset(int32 k0, int32 depth, int32 num_blocks, int32 b) {
  return (static_cast<size_t>(k0) * num_blocks + static_cast<size_t>(b) * depth) * kBlock;
}

// Vectors go by pointer: passing them by value would depend on the
// instruction set the caller was compiled for.
inline __attribute__((always_inline)) void Load(const float *p, int32 width, Float8 *v) {
  if (width == kBlock) {
    std::memcpy(v, p, sizeof(*v));
    return;
  }
  float values[kBlock] = {};
  std::memcpy(values, p, width * sizeof(float));
  std::memcpy(v, values, sizeof(*v));
}

inline __attribute__((always_inline)) void Store(const Float8 *v, int32 width, float *p) {
  if (width == kBlock) {
    std::memcpy(p, v, sizeof(*v));
    return;
  }
  float values[kBlock];
  std::memcpy(values, v, sizeof(*v));
  std::memcpy(p, values, width * sizeof(float));
}

// Output columns [col, col + width) of R rows, for the input columns
// [k0, k0 + depth) with the block's weights at w. The first panel starts
// from `bias` (zero when null); later ones add to what is in y.
template <int32 R>
inline __attribute__((always_inline)) void MultiplyBlock(const float *const *x, int32 k0,
                                                         int32 depth, const float *w,
                                                         const float *bias, int32 col,
                                                         int32 width, float *const *y) {
  Float8 acc[R];
  for (int32 r = 0; r < R; r++) {
    if (k0 > 0)
      Load(y[r] + col, width, &acc[r]);
    else if (bias != nullptr)
      Load(bias + col, width, &acc[r]);
    else
      acc[r] = Float8{};
  }
  for (int32 k = 0; k < depth; k++) {
    // Weights are read once per call, from memory: ask for them early.
    __builtin_prefetch(w + static_cast<size_t>(k) * kBlock + kPrefetchAhead);
    Float8 wk;
    std::memcpy(&wk, w + static_cast<size_t>(k) * kBlock, sizeof(wk));
    for (int32 r = 0; r < R; r++) acc[r] += x[r][k0 + k] * wk;
  }
  for (int32 r = 0; r < R; r++) Store(&acc[r], width, y[r] + col);
}

inline __attribute__((always_inline)) void MultiplyAll(const MatrixBase<BaseFloat> &in,
                                                       const float *bias, int32 out_dim,
                                                       const float *packed,
                                                       MatrixBase<BaseFloat> *out) {
  const int32 in_dim = in.NumCols(), rows = in.NumRows();
  const int32 num_blocks = (out_dim + kBlock - 1) / kBlock;
  for (int32 k0 = 0; k0 < in_dim; k0 += kPanel) {
    const int32 depth = std::min(kPanel, in_dim - k0);
    for (int32 b = 0; b < num_blocks; b++) {
      const float *w = packed + BlockOffset(k0, depth, num_blocks, b);
      const int32 col = b * kBlock, width = std::min(kBlock, out_dim - col);
      // The block's weights stay in the L1 cache across the row groups.
      for (int32 first = 0; first < rows; first += kMaxRows) {
        const int32 group = std::min(kMaxRows, rows - first);
        const float *x[kMaxRows];
        float *y[kMaxRows];
        for (int32 r = 0; r < group; r++) {
          x[r] = in.RowData(first + r);
          y[r] = out->RowData(first + r);
        }
        switch (group) {
          case 1: MultiplyBlock<1>(x, k0, depth, w, bias, col, width, y); break;
          case 2: MultiplyBlock<2>(x, k0, depth, w, bias, col, width, y); break;
          case 3: MultiplyBlock<3>(x, k0, depth, w, bias, col, width, y); break;
          case 4: MultiplyBlock<4>(x, k0, depth, w, bias, col, width, y); break;
          case 5: MultiplyBlock<5>(x, k0, depth, w, bias, col, width, y); break;
          case 6: MultiplyBlock<6>(x, k0, depth, w, bias, col, width, y); break;
          case 7: MultiplyBlock<7>(x, k0, depth, w, bias, col, width, y); break;
          default: MultiplyBlock<8>(x, k0, depth, w, bias, col, width, y); break;
        }
      }
    }
  }
}

__attribute__((target("avx2,fma"))) void MultiplyAvx2(const MatrixBase<BaseFloat> &in,
                                                      const float *bias, int32 out_dim,
                                                      const float *packed,
                                                      MatrixBase<BaseFloat> *out) {
  MultiplyAll(in, bias, out_dim, packed, out);
}

void MultiplyGeneric(const MatrixBase<BaseFloat> &in, const float *bias, int32 out_dim,
                     const float *packed, MatrixBase<BaseFloat> *out) {
  MultiplyAll(in, bias, out_dim, packed, out);
}

}  // namespace

void PackedWeights::Init(const MatrixBase<BaseFloat> &weights) {
  out_dim_ = weights.NumRows();
  in_dim_ = weights.NumCols();
  const int32 num_blocks = (out_dim_ + kBlock - 1) / kBlock;
  packed_.assign(static_cast<size_t>(num_blocks) * in_dim_ * kBlock, 0.0f);
  for (int32 k0 = 0; k0 < in_dim_; k0 += kPanel) {
    const int32 depth = std::min(kPanel, in_dim_ - k0);
    for (int32 o = 0; o < out_dim_; o++) {
      float *block = packed_.data() + BlockOffset(k0, depth, num_blocks, o / kBlock);
      for (int32 k = 0; k < depth; k++) block[k * kBlock + o % kBlock] = weights(o, k0 + k);
    }
  }
}

void PackedWeights::Multiply(const MatrixBase<BaseFloat> &in, const VectorBase<BaseFloat> *bias,
                             MatrixBase<BaseFloat> *out) const {
  KALDI_ASSERT(in.NumCols() == in_dim_ && out->NumCols() == out_dim_ &&
               in.NumRows() == out->NumRows() && (bias == nullptr || bias->Dim() == out_dim_));
  const float *bias_data = bias != nullptr ? bias->Data() : nullptr;
  if (in_dim_ == 0) {
    // No panels: the product is the bias alone.
    for (int32 r = 0; r < out->NumRows(); r++)
      for (int32 c = 0; c < out_dim_; c++) (*out)(r, c) = bias_data != nullptr ? bias_data[c] : 0;
    return;
  }
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (avx2)
    MultiplyAvx2(in, bias_data, out_dim_, packed_.data(), out);
  else
    MultiplyGeneric(in, bias_data, out_dim_, packed_.data(), out);
}

}  // namespace nnet3
}  // namespace kaldi
