#include "nnet3/nnet-packed-weights.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace kaldi {
namespace nnet3 {

typedef PackedWeights::Panel Panel;

namespace {

typedef float Float8 __attribute__((vector_size(32)));
const int32 kBlock = 8;       // output columns per block
const int32 kTileBlocks = 3;  // blocks of output columns per register tile
const int32 kTileRows = 4;    // input rows per register tile
// Input columns per panel, so that a tile's weights (24 KB) stay in the L1
// cache across the tile's row groups.
const int32 kPanel = 256;
// Input columns between two bursts of prefetches.
const int32 kPrefetchStep = 16;
const int32 kCacheLine = 64;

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

// One pass of a tile of R rows by B blocks of output columns over one panel.
struct TilePass {
  const float *const *x;  // x[r]: row r's values of the panel's input columns
  float *const *y;        // y[r]: output row r
  int32 depth;            // input columns in the panel
  const float *w;         // the tile's weights, block after block
  bool first_panel;       // add the sums to the bias (zero when null), else to y
  const float *bias;
  int32 col;         // first output column of the tile
  int32 last_width;  // output columns in the tile's last block
  // Cache lines to fetch during the pass, spread evenly over it.
  const char *prefetch;
  const char *prefetch_end;
};

template <int32... I>
using Sequence = std::integer_sequence<int32, I...>;

// Adds the panel's sums to the output, or to the bias on the first panel.
inline __attribute__((always_inline)) void StoreAccumulator(const TilePass &t, int32 r, int32 j,
                                                            int32 blocks, Float8 *acc) {
  const int32 width = j + 1 == blocks ? t.last_width : kBlock;
  const size_t col = t.col + static_cast<size_t>(j) * kBlock;
  const float *start = t.first_panel ? t.bias : t.y[r];
  if (start != nullptr) {
    Float8 values;
    Load(start + col, width, &values);
    *acc = values + *acc;
  }
  Store(acc, width, t.y[r] + col);
}

// The accumulators are indexed only by constants (folds over index
// sequences, not loops) so that they all stay in registers.
template <int32... I>
inline __attribute__((always_inline)) void StartTile(Float8 *acc, Sequence<I...>) {
  ((acc[I] = Float8{}), ...);
}

template <int32 B, int32... I>
inline __attribute__((always_inline)) void StoreTile(const TilePass &t, Float8 *acc,
                                                     Sequence<I...>) {
  (StoreAccumulator(t, I / B, I % B, B, &acc[I]), ...);
}

template <int32... J>
inline __attribute__((always_inline)) void LoadWeights(const float *w, size_t block_stride,
                                                       Float8 *wk, Sequence<J...>) {
  (std::memcpy(&wk[J], w + J * block_stride, sizeof(wk[J])), ...);
}

template <int32 B, int32... I>
inline __attribute__((always_inline)) void MultiplyAdd(const float *const *x, int32 k,
                                                       const Float8 *wk, Float8 *acc,
                                                       Sequence<I...>) {
  ((acc[I] += x[I / B][k] * wk[I % B]), ...);
}

// Each output element is the same sum, in the same order (from zero, over
// the panel's input columns in turn), whatever R and B are.
template <int32 R, int32 B>
inline __attribute__((always_inline)) void MultiplyTile(const TilePass &t) {
  Float8 acc[R * B];
  StartTile(acc, std::make_integer_sequence<int32, R * B>());
  const size_t block_stride = static_cast<size_t>(t.depth) * kBlock;
  const int32 steps = (t.depth + kPrefetchStep - 1) / kPrefetchStep;
  const char *prefetch = t.prefetch;
  const int32 lines = static_cast<int32>((t.prefetch_end - prefetch + kCacheLine - 1) / kCacheLine);
  const int32 lines_per_step = (lines + steps - 1) / steps;
  for (int32 k0 = 0; k0 < t.depth; k0 += kPrefetchStep) {
    for (int32 i = 0; i < lines_per_step && prefetch < t.prefetch_end; i++, prefetch += kCacheLine)
      __builtin_prefetch(prefetch);
    const int32 k1 = std::min(t.depth, k0 + kPrefetchStep);
    for (int32 k = k0; k < k1; k++) {
      Float8 wk[B];
      LoadWeights(t.w + static_cast<size_t>(k) * kBlock, block_stride, wk,
                  std::make_integer_sequence<int32, B>());
      MultiplyAdd<B>(t.x, k, wk, acc, std::make_integer_sequence<int32, R * B>());
    }
  }
  StoreTile<B>(t, acc, std::make_integer_sequence<int32, R * B>());
}

template <int32 B>
inline __attribute__((always_inline)) void MultiplyTileRows(int32 rows, const TilePass &t) {
  switch (rows) {
    case 1: MultiplyTile<1, B>(t); break;
    case 2: MultiplyTile<2, B>(t); break;
    case 3: MultiplyTile<3, B>(t); break;
    default: MultiplyTile<4, B>(t); break;
  }
}

// (A lambda here would not inherit the instruction set of the caller.)
inline __attribute__((always_inline)) void MultiplyAll(const Part *parts,
                                                       const std::vector<Panel> &panels,
                                                       const float *bias, int32 out_dim,
                                                       const float *packed, size_t packed_size,
                                                       MatrixBase<BaseFloat> *out) {
  const int32 rows = out->NumRows();
  const int32 num_blocks = (out_dim + kBlock - 1) / kBlock;
  const int32 num_groups = (rows + kTileRows - 1) / kTileRows;
  const char *packed_end = reinterpret_cast<const char *>(packed + packed_size);
  for (size_t p = 0; p < panels.size(); p++) {
    const Panel &panel = panels[p];
    const Part &in = parts[panel.part];
    const int32 k0 = panel.first, depth = panel.depth;
    for (int32 b = 0; b < num_blocks; b += kTileBlocks) {
      const int32 tile_blocks = std::min(kTileBlocks, num_blocks - b);
      const float *w = packed + BlockOffset(k0, depth, num_blocks, b);
      const int32 col = b * kBlock;
      const int32 last_width = std::min(kBlock, out_dim - (b + tile_blocks - 1) * kBlock);
      // The tile's weights stay in the L1 cache across the row groups, while
      // every pass fetches its share of the next tile's, which follow them.
      size_t next_floats;
      if (b + tile_blocks < num_blocks)
        next_floats = static_cast<size_t>(std::min(kTileBlocks, num_blocks - b - tile_blocks)) *
                      depth * kBlock;
      else if (p + 1 < panels.size())
        next_floats =
            static_cast<size_t>(std::min(kTileBlocks, num_blocks)) * panels[p + 1].depth * kBlock;
      else
        next_floats = 0;
      const char *next =
          reinterpret_cast<const char *>(w + static_cast<size_t>(tile_blocks) * depth * kBlock);
      const size_t next_bytes =
          std::min(next_floats * sizeof(float), static_cast<size_t>(packed_end - next));
      const bool first_panel = k0 == 0;
      for (int32 g = 0; g < num_groups; g++) {
        // Groups of as even sizes as can be: a group of one or two rows has
        // too few accumulators to keep the multiply-adds busy.
        const int32 first = g * rows / num_groups, group = (g + 1) * rows / num_groups - first;
        const float *x[kTileRows];
        float *y[kTileRows];
        for (int32 r = 0; r < group; r++) {
          x[r] = in.data + static_cast<size_t>(first + r) * in.stride + panel.part_column;
          y[r] = out->RowData(first + r);
        }
        const TilePass t{x,
                         y,
                         depth,
                         w,
                         first_panel,
                         bias,
                         col,
                         last_width,
                         next + next_bytes * g / num_groups,
                         next + next_bytes * (g + 1) / num_groups};
        switch (tile_blocks) {
          case 1: MultiplyTileRows<1>(group, t); break;
          case 2: MultiplyTileRows<2>(group, t); break;
          default: MultiplyTileRows<3>(group, t); break;
        }
      }
    }
  }
}

__attribute__((target("avx2,fma"))) void MultiplyAvx2(const Part *parts,
                                                      const std::vector<Panel> &panels,
                                                      const float *bias, int32 out_dim,
                                                      const float *packed, size_t packed_size,
                                                      MatrixBase<BaseFloat> *out) {
  MultiplyAll(parts, panels, bias, out_dim, packed, packed_size, out);
}

void MultiplyGeneric(const Part *parts, const std::vector<Panel> &panels, const float *bias,
                     int32 out_dim, const float *packed, size_t packed_size,
                     MatrixBase<BaseFloat> *out) {
  MultiplyAll(parts, panels, bias, out_dim, packed, packed_size, out);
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

Matrix<BaseFloat> PackedWeights::Unpack() const {
  Matrix<BaseFloat> weights(out_dim_, in_dim_, kUndefined);
  const int32 num_blocks = (out_dim_ + kBlock - 1) / kBlock;
  for (const Panel &panel : panels_) {
    for (int32 o = 0; o < out_dim_; o++) {
      const float *block =
          packed_.data() + BlockOffset(panel.first, panel.depth, num_blocks, o / kBlock);
      for (int32 k = 0; k < panel.depth; k++)
        weights(o, panel.first + k) = block[k * kBlock + o % kBlock];
    }
  }
  return weights;
}

void PackedWeights::Multiply(const MatrixBase<BaseFloat> &in, const VectorBase<BaseFloat> *bias,
                             MatrixBase<BaseFloat> *out) const {
  KALDI_ASSERT(in.NumCols() == in_dim_ && in.NumRows() == out->NumRows());
  std::vector<SubMatrix<BaseFloat> > columns;
  std::vector<const MatrixBase<BaseFloat> *> parts;
  for (int32 c = 0; c < in_dim_; c += part_width_)
    columns.emplace_back(in, 0, in.NumRows(), c, part_width_);
  parts.reserve(columns.size());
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
    MultiplyAvx2(rows.data(), panels_, bias_data, out_dim_, packed_.data(), packed_.size(), out);
  else
    MultiplyGeneric(rows.data(), panels_, bias_data, out_dim_, packed_.data(), packed_.size(), out);
}

}  // namespace nnet3
}  // namespace kaldi
