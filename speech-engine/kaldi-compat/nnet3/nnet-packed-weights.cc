#include "nnet3/nnet-packed-weights.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kaldi {
namespace nnet3 {

typedef PackedWeights::Panel Panel;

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

// The rows of one part of the input.
struct Part {
  const float *data;
  int32 stride;
};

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

// Output columns [col, col + width) of R rows, for a panel of `depth` input
// columns whose values in row r start at x[r], with the block's weights at
// w. The first panel starts from `bias` (zero when null); later ones add to
// what is in y.
template <int32 R>
inline __attribute__((always_inline)) void MultiplyBlock(const float *const *x, bool first_panel,
                                                         int32 depth, const float *w,
                                                         const float *bias, int32 col,
                                                         int32 width, float *const *y) {
  Float8 acc[R];
  for (int32 r = 0; r < R; r++) {
    if (!first_panel)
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
    for (int32 r = 0; r < R; r++) acc[r] += x[r][k] * wk;
  }
  for (int32 r = 0; r < R; r++) Store(&acc[r], width, y[r] + col);
}

// (A lambda here would not inherit the instruction set of the caller.)
inline __attribute__((always_inline)) void MultiplyAll(const Part *parts,
                                                       const std::vector<Panel> &panels,
                                                       const float *bias, int32 out_dim,
                                                       const float *packed,
                                                       MatrixBase<BaseFloat> *out) {
  const int32 rows = out->NumRows();
  const int32 num_blocks = (out_dim + kBlock - 1) / kBlock;
  for (const Panel &panel : panels) {
    const Part &in = parts[panel.part];
    const int32 k0 = panel.first, depth = panel.depth;
    for (int32 b = 0; b < num_blocks; b++) {
      const float *w = packed + BlockOffset(k0, depth, num_blocks, b);
      const int32 col = b * kBlock, width = std::min(kBlock, out_dim - col);
      // The block's weights stay in the L1 cache across the row groups.
      for (int32 first = 0; first < rows; first += kMaxRows) {
        const int32 group = std::min(kMaxRows, rows - first);
        const float *x[kMaxRows];
        float *y[kMaxRows];
        for (int32 r = 0; r < group; r++) {
          x[r] = in.data + static_cast<size_t>(first + r) * in.stride + panel.part_column;
          y[r] = out->RowData(first + r);
        }
        const bool first_panel = k0 == 0;
        switch (group) {
          case 1: MultiplyBlock<1>(x, first_panel, depth, w, bias, col, width, y); break;
          case 2: MultiplyBlock<2>(x, first_panel, depth, w, bias, col, width, y); break;
          case 3: MultiplyBlock<3>(x, first_panel, depth, w, bias, col, width, y); break;
          case 4: MultiplyBlock<4>(x, first_panel, depth, w, bias, col, width, y); break;
          case 5: MultiplyBlock<5>(x, first_panel, depth, w, bias, col, width, y); break;
          case 6: MultiplyBlock<6>(x, first_panel, depth, w, bias, col, width, y); break;
          case 7: MultiplyBlock<7>(x, first_panel, depth, w, bias, col, width, y); break;
          default: MultiplyBlock<8>(x, first_panel, depth, w, bias, col, width, y); break;
        }
      }
    }
  }
}

__attribute__((target("avx2,fma"))) void MultiplyAvx2(const Part *parts,
                                                      const std::vector<Panel> &panels,
                                                      const float *bias, int32 out_dim,
                                                      const float *packed,
                                                      MatrixBase<BaseFloat> *out) {
  MultiplyAll(parts, panels, bias, out_dim, packed, out);
}

void MultiplyGeneric(const Part *parts, const std::vector<Panel> &panels, const float *bias,
                     int32 out_dim, const float *packed, MatrixBase<BaseFloat> *out) {
  MultiplyAll(parts, panels, bias, out_dim, packed, out);
}

}  // namespace

void PackedWeights::Init(const MatrixBase<BaseFloat> &weights, int32 part_width) {
  out_dim_ = weights.NumRows();
  in_dim_ = weights.NumCols();
  part_width_ = part_width > 0 ? part_width : in_dim_;
  KALDI_ASSERT(part_width_ == 0 || in_dim_ % part_width_ == 0);
  panels_.clear();
  for (int32 part = 0; part * part_width_ < in_dim_; part++)
    for (int32 c = 0; c < part_width_; c += kPanel)
      panels_.push_back(Panel{part, c, part * part_width_ + c, std::min(kPanel, part_width_ - c)});
  const int32 num_blocks = (out_dim_ + kBlock - 1) / kBlock;
  packed_.assign(static_cast<size_t>(num_blocks) * in_dim_ * kBlock, 0.0f);
  for (const Panel &panel : panels_) {
    for (int32 o = 0; o < out_dim_; o++) {
      float *block = packed_.data() + BlockOffset(panel.first, panel.depth, num_blocks, o / kBlock);
      for (int32 k = 0; k < panel.depth; k++)
        block[k * kBlock + o % kBlock] = weights(o, panel.first + k);
    }
  }
}

void PackedWeights::Multiply(const MatrixBase<BaseFloat> &in, const VectorBase<BaseFloat> *bias,
                             MatrixBase<BaseFloat> *out) const {
  KALDI_ASSERT(in.NumCols() == in_dim_ && in.NumRows() == out->NumRows());
  std::vector<SubMatrix<BaseFloat> > columns;
  std::vector<const MatrixBase<BaseFloat> *> parts;
  for (int32 c = 0; c < in_dim_; c += part_width_)
    columns.emplace_back(in, 0, in.NumRows(), c, part_width_);
  for (const SubMatrix<BaseFloat> &part : columns) parts.push_back(&part);
  Multiply(parts, bias, out);
}

void PackedWeights::Multiply(const std::vector<const MatrixBase<BaseFloat> *> &parts,
                             const VectorBase<BaseFloat> *bias, MatrixBase<BaseFloat> *out) const {
  KALDI_ASSERT(out->NumCols() == out_dim_ && (bias == nullptr || bias->Dim() == out_dim_) &&
               static_cast<int32>(parts.size()) * part_width_ == in_dim_);
  std::vector<Part> rows;
  for (const MatrixBase<BaseFloat> *part : parts) {
    KALDI_ASSERT(part->NumRows() == out->NumRows() && part->NumCols() == part_width_);
    rows.push_back(Part{part->Data(), part->Stride()});
  }
  const float *bias_data = bias != nullptr ? bias->Data() : nullptr;
  if (in_dim_ == 0) {
    // No panels: the product is the bias alone.
    for (int32 r = 0; r < out->NumRows(); r++)
      for (int32 c = 0; c < out_dim_; c++) (*out)(r, c) = bias_data != nullptr ? bias_data[c] : 0;
    return;
  }
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (avx2)
    MultiplyAvx2(rows.data(), panels_, bias_data, out_dim_, packed_.data(), out);
  else
    MultiplyGeneric(rows.data(), panels_, bias_data, out_dim_, packed_.data(), out);
}

}  // namespace nnet3
}  // namespace kaldi
