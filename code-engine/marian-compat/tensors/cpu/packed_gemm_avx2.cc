#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "tensors/cpu/packed_gemm_kernels.h"

#define ORVANE_AVX2 __attribute__((target("avx2,fma")))

namespace marian {
namespace cpu {
namespace {

constexpr int kWidth = PackedMatrix::kPanelWidth;
constexpr int kTileRows = 6;      // 12 accumulators of the 16 vector registers
constexpr int kDepthBlock = 512;  // k rows of a panel slice: 32 KB, the size of L1
constexpr int kRowBlock = 60;     // rows of a per pass over the panels: 120 KB in L2

// Where a tile's k-block sits in the whole sum over k.
struct BlockPosition {
  bool first, last;
};

// Sixteen accumulators of one output row.
struct TileRow {
  __m256 low, high;
};

// The row's running sums: zero on the first k-block, else the partial sums
// stored in c.
ORVANE_AVX2 inline TileRow startRow(const float* c, int cols, bool first) {
  if (!first && cols == kWidth) return {_mm256_loadu_ps(c), _mm256_loadu_ps(c + 8)};
  alignas(32) float start[kWidth] = {};
  if (!first) std::memcpy(start, c, cols * sizeof(float));
  return {_mm256_load_ps(start), _mm256_load_ps(start + 8)};
}

ORVANE_AVX2 inline void multiplyAdd(TileRow& acc, const float* x, __m256 low, __m256 high) {
  __m256 v = _mm256_broadcast_ss(x);
  acc.low = _mm256_fmadd_ps(v, low, acc.low);
  acc.high = _mm256_fmadd_ps(v, high, acc.high);
}

// Stores the row's sums, plus the bias (16 padded values) when given.
ORVANE_AVX2 inline void finishRow(TileRow acc, float* c, int cols, const float* bias) {
  if (bias) {
    acc.low = _mm256_add_ps(acc.low, _mm256_load_ps(bias));
    acc.high = _mm256_add_ps(acc.high, _mm256_load_ps(bias + 8));
  }
  if (cols == kWidth) {
    _mm256_storeu_ps(c, acc.low);
    _mm256_storeu_ps(c + 8, acc.high);
    return;
  }
  alignas(32) float result[kWidth];
  _mm256_store_ps(result, acc.low);
  _mm256_store_ps(result + 8, acc.high);
  std::memcpy(c, result, cols * sizeof(float));
}

// Rows 0..R of c, panel columns [0, cols), from a k-block of depth `depth`
// of R rows of a interleaved (value kk of row j at a[kk * R + j]):
// continues the sums of earlier blocks and adds the bias after the last.
// Meanwhile it prefetches the same k-block of the next panel, `next`, which
// the first tile of that panel would otherwise wait for from memory.
// The accumulators are named rather than an array so that they stay in
// registers through the k loop.
template <int R>
ORVANE_AVX2 inline void tile(const float* a, const float* panel, const float* next, int depth,
                             float* c, int ldc, int cols, const float* bias, BlockPosition at) {
  static_assert(R >= 1 && R <= kTileRows, "tile rows");
  TileRow r0 = startRow(c, cols, at.first), r1{}, r2{}, r3{}, r4{}, r5{};
  if constexpr (R > 1) r1 = startRow(c + ldc, cols, at.first);
  if constexpr (R > 2) r2 = startRow(c + 2 * (size_t)ldc, cols, at.first);
  if constexpr (R > 3) r3 = startRow(c + 3 * (size_t)ldc, cols, at.first);
  if constexpr (R > 4) r4 = startRow(c + 4 * (size_t)ldc, cols, at.first);
  if constexpr (R > 5) r5 = startRow(c + 5 * (size_t)ldc, cols, at.first);
  for (int kk = 0; kk < depth; ++kk) {
    __m256 low = _mm256_load_ps(panel + (size_t)kk * kWidth);
    __m256 high = _mm256_load_ps(panel + (size_t)kk * kWidth + 8);
    _mm_prefetch((const char*)(next + (size_t)kk * kWidth), _MM_HINT_T0);
    const float* x = a + (size_t)kk * R;
    multiplyAdd(r0, x, low, high);
    if constexpr (R > 1) multiplyAdd(r1, x + 1, low, high);
    if constexpr (R > 2) multiplyAdd(r2, x + 2, low, high);
    if constexpr (R > 3) multiplyAdd(r3, x + 3, low, high);
    if constexpr (R > 4) multiplyAdd(r4, x + 4, low, high);
    if constexpr (R > 5) multiplyAdd(r5, x + 5, low, high);
  }
  alignas(32) float padded[kWidth] = {};
  if (at.last && bias) std::memcpy(padded, bias, cols * sizeof(float));
  const float* b = at.last && bias ? padded : nullptr;
  finishRow(r0, c, cols, b);
  if constexpr (R > 1) finishRow(r1, c + ldc, cols, b);
  if constexpr (R > 2) finishRow(r2, c + 2 * (size_t)ldc, cols, b);
  if constexpr (R > 3) finishRow(r3, c + 3 * (size_t)ldc, cols, b);
  if constexpr (R > 4) finishRow(r4, c + 4 * (size_t)ldc, cols, b);
  if constexpr (R > 5) finishRow(r5, c + 5 * (size_t)ldc, cols, b);
}

ORVANE_AVX2 void tileRows(int rows, const float* a, const float* panel, const float* next,
                          int depth, float* c, int ldc, int cols, const float* bias,
                          BlockPosition at) {
  switch (rows) {
    case 1: tile<1>(a, panel, next, depth, c, ldc, cols, bias, at); break;
    case 2: tile<2>(a, panel, next, depth, c, ldc, cols, bias, at); break;
    case 3: tile<3>(a, panel, next, depth, c, ldc, cols, bias, at); break;
    case 4: tile<4>(a, panel, next, depth, c, ldc, cols, bias, at); break;
    case 5: tile<5>(a, panel, next, depth, c, ldc, cols, bias, at); break;
    default: tile<kTileRows>(a, panel, next, depth, c, ldc, cols, bias, at); break;
  }
}

// Calls f(start, size) for [begin, begin + count) cut into the fewest parts
// of at most `most` rows, their sizes differing by at most one, so that no
// part is a narrow remainder (a tile of few rows has too few accumulators
// to keep the multiply-add units busy).
template <class F>
inline void forEvenParts(int begin, int count, int most, F f) {
  int parts = (count + most - 1) / most;
  for (int i = 0, start = begin; i < parts; ++i) {
    int size = count / parts + (i < count % parts ? 1 : 0);
    f(start, size);
    start += size;
  }
}

}  // namespace

ORVANE_AVX2 void multiplyPackedAvx2(const float* a, int m, const PackedMatrix& w, const float* bias,
                                    float* c) {
  int k = w.rows(), n = w.cols();
  thread_local FloatBuffer interleaved;
  for (int k0 = 0; k0 < k || k0 == 0; k0 += kDepthBlock) {
    int depth = std::min(kDepthBlock, k - k0);
    BlockPosition at{k0 == 0, k0 + kDepthBlock >= k};
    forEvenParts(0, m, kRowBlock, [&](int r0, int blockRows) {
      // The block's tiles of a, each interleaved so that the kernel reads
      // one sequential stream, then multiplied with every panel.
      interleaved.resize((size_t)blockRows * depth);
      forEvenParts(r0, blockRows, kTileRows, [&](int r, int rows) {
        float* out = interleaved.data() + (size_t)(r - r0) * depth;
        for (int j = 0; j < rows; ++j) {
          const float* in = a + (size_t)(r + j) * k + k0;
          for (int kk = 0; kk < depth; ++kk) out[kk * rows + j] = in[kk];
        }
      });
      for (int p = 0; p < w.panelCount(); ++p) {
        int col = p * kWidth, cols = std::min(kWidth, n - col);
        const float* panel = w.panel(p) + (size_t)k0 * kWidth;
        const float* next = p + 1 < w.panelCount() ? w.panel(p + 1) + (size_t)k0 * kWidth : panel;
        forEvenParts(r0, blockRows, kTileRows, [&](int r, int rows) {
          tileRows(rows, interleaved.data() + (size_t)(r - r0) * depth, panel, next, depth,
                   c + (size_t)r * n + col, n, cols, bias ? bias + col : nullptr, at);
        });
      }
    });
  }
}

bool cpuHasAvx2Fma() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

}  // namespace cpu
}  // namespace marian
