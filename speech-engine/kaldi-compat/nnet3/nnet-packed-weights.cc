#include "nnet3/nnet-packed-weights.h"

#include <algorithm>
#include <cstring>

namespace kaldi {
namespace nnet3 {

namespace {

typedef float Float8 __attribute__((vector_size(32)));
const int32 kBlock = 8;    // output columns per block
const int32 kMaxRows = 8;  // input rows per pass over the weights

// Input columns per pass, so that the rows' slice stays in the L1 cache.
const int32 kDepth = 256;

// out rows [0, R) = x rows [0, R) times the packed weights.
template <int32 R>
inline __attribute__((always_inline)) void MultiplyRows(const float *const *x, int32 in_dim,
                                                        int32 out_dim, const float *packed,
                                                        float *const *out) {
  const int32 num_blocks = (out_dim + kBlock - 1) / kBlock;
  for (int32 k0 = 0; k0 < in_dim; k0 += kDepth) {
    const int32 k1 = std::min(in_dim, k0 + kDepth);
    for (int32 b = 0; b < num_blocks; b++) {
      const float *w = packed + static_cast<size_t>(b) * in_dim * kBlock;
      const int32 width = std::min(kBlock, out_dim - b * kBlock);
      Float8 acc[R];
      for (int32 r = 0; r < R; r++) {
        float values[kBlock] = {};
        if (k0 > 0) std::memcpy(values, out[r] + b * kBlock, width * sizeof(float));
        std::memcpy(&acc[r], values, sizeof(values));
      }
      for (int32 k = k0; k < k1; k++) {
        Float8 wk;
        std::memcpy(&wk, w + static_cast<size_t>(k) * kBlock, sizeof(wk));
        for (int32 r = 0; r < R; r++) acc[r] += x[r][k] * wk;
      }
      for (int32 r = 0; r < R; r++) {
        float values[kBlock];
        std::memcpy(values, &acc[r], sizeof(values));
        std::memcpy(out[r] + b * kBlock, values, width * sizeof(float));
      }
    }
  }
}

// All rows, in groups of up to kMaxRows.
inline __attribute__((always_inline)) void MultiplyAll(const MatrixBase<BaseFloat> &in,
                                                       int32 out_dim, const float *packed,
                                                       MatrixBase<BaseFloat> *out) {
  const int32 in_dim = in.NumCols();
  for (int32 first = 0; first < in.NumRows(); first += kMaxRows) {
    const int32 rows = std::min(kMaxRows, in.NumRows() - first);
    const float *x[kMaxRows];
    float *y[kMaxRows];
    for (int32 r = 0; r < rows; r++) {
      x[r] = in.RowData(first + r);
      y[r] = out->RowData(first + r);
    }
    switch (rows) {
      case 1: MultiplyRows<1>(x, in_dim, out_dim, packed, y); break;
      case 2: MultiplyRows<2>(x, in_dim, out_dim, packed, y); break;
      case 3: MultiplyRows<3>(x, in_dim, out_dim, packed, y); break;
      case 4: MultiplyRows<4>(x, in_dim, out_dim, packed, y); break;
      case 5: MultiplyRows<5>(x, in_dim, out_dim, packed, y); break;
      case 6: MultiplyRows<6>(x, in_dim, out_dim, packed, y); break;
      case 7: MultiplyRows<7>(x, in_dim, out_dim, packed, y); break;
      default: MultiplyRows<8>(x, in_dim, out_dim, packed, y); break;
    }
  }
}

__attribute__((target("avx2,fma"))) void MultiplyAvx2(const MatrixBase<BaseFloat> &in,
                                                      int32 out_dim, const float *packed,
                                                      MatrixBase<BaseFloat> *out) {
  MultiplyAll(in, out_dim, packed, out);
}

void MultiplyGeneric(const MatrixBase<BaseFloat> &in, int32 out_dim, const float *packed,
                     MatrixBase<BaseFloat> *out) {
  MultiplyAll(in, out_dim, packed, out);
}

}  // namespace

void PackedWeights::Init(const MatrixBase<BaseFloat> &weights) {
  out_dim_ = weights.NumRows();
  in_dim_ = weights.NumCols();
  const int32 num_blocks = (out_dim_ + kBlock - 1) / kBlock;
  packed_.assign(static_cast<size_t>(num_blocks) * in_dim_ * kBlock, 0.0f);
  for (int32 o = 0; o < out_dim_; o++)
    for (int32 k = 0; k < in_dim_; k++)
      packed_[(static_cast<size_t>(o / kBlock) * in_dim_ + k) * kBlock + o % kBlock] =
          weights(o, k);
}

void PackedWeights::Multiply(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const {
  KALDI_ASSERT(in.NumCols() == in_dim_ && out->NumCols() == out_dim_ &&
               in.NumRows() == out->NumRows());
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (avx2)
    MultiplyAvx2(in, out_dim_, packed_.data(), out);
  else
    MultiplyGeneric(in, out_dim_, packed_.data(), out);
}

}  // namespace nnet3
}  // namespace kaldi
