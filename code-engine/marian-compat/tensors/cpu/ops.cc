#include "tensors/cpu/ops.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/logging.h"
#include "tensors/cpu/vector_clones.h"

namespace marian {
namespace cpu {
namespace {

Matrix clipped(const Matrix& m, float clip) {
  Matrix out = m;
  for (float& v : out.data) v = std::max(-clip, std::min(clip, v));
  return out;
}

// Eight floats in GCC's portable vector type: one AVX register in the
// "avx2" clones of the functions below, two SSE registers otherwise.
// Their calling convention differs with and without AVX, so the helpers
// take and give them by reference only and are always inlined: no vector
// is passed or returned by value.
typedef float Floats8 __attribute__((vector_size(32)));
typedef int Ints8 __attribute__((vector_size(32)));
#define ORVANE_INLINE inline __attribute__((always_inline))

ORVANE_INLINE void load8(const float* p, Floats8& v) { std::memcpy(&v, p, sizeof v); }

ORVANE_INLINE void store8(float* p, const Floats8& v) { std::memcpy(p, &v, sizeof v); }

// Replaces each lane x by e^x: 2^k * e^r with r = x - k ln 2 in
// [-ln2/2, ln2/2] and a degree-6 polynomial for e^r, inputs clamped to the
// float range of e^x.
ORVANE_INLINE void exp8(Floats8& x) {
  const float coefficients[] = {1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f,
                                1.6666665459e-1f, 5.0000001201e-1f};
  const Floats8 hi = Floats8{} + 88.3762626647949f, lo = Floats8{} - 87.3365478515625f;
  Floats8 v = x < hi ? x : hi;
  v = v > lo ? v : lo;
  Floats8 fk = v * 1.44269504088896341f + 0.5f;
  Floats8 k = __builtin_convertvector(__builtin_convertvector(fk, Ints8), Floats8);
  k = k > fk ? k - 1.f : k;  // floor
  Floats8 r = v - k * 0.693359375f;
  r = r + k * 2.12194440e-4f;
  Floats8 p = Floats8{} + 1.9875691500e-4f;
  for (float c : coefficients) p = p * r + c;
  p = p * (r * r) + r + 1.f;
  Ints8 exponent = (__builtin_convertvector(k, Ints8) + 127) << 23;
  x = p * (Floats8)exponent;
}

// Calls f(p) to transform the eight floats at p, over x[0, n); the last
// partial block is transformed zero-padded.
template <class F>
ORVANE_INLINE void transformBlocks8(float* x, int n, F f) {
  int i = 0;
  for (; i + 8 <= n; i += 8) f(x + i);
  if (i < n) {
    float tail[8] = {};
    std::memcpy(tail, x + i, (n - i) * sizeof(float));
    f(tail);
    std::memcpy(x + i, tail, (n - i) * sizeof(float));
  }
}

ORVANE_VECTOR_CLONES float rowMax(const float* row, int n) {
  float max = n > 0 ? row[0] : 0.f;
  int i = 0;
  if (n >= 8) {
    Floats8 m;
    load8(row, m);
    for (i = 8; i + 8 <= n; i += 8) {
      Floats8 v;
      load8(row + i, v);
      m = v > m ? v : m;
    }
    for (int lane = 0; lane < 8; ++lane) max = std::max(max, m[lane]);
  }
  for (; i < n; ++i) max = std::max(max, row[i]);
  return max;
}

}  // namespace

ORVANE_VECTOR_CLONES void expInPlace(float* x, int n) {
  transformBlocks8(x, n, [](float* p) {
    Floats8 v;
    load8(p, v);
    exp8(v);
    store8(p, v);
  });
}

void useSingleThreadedBlas() { openblas_set_num_threads(1); }

Matrix prod(const Matrix& a, const Matrix& b, bool transB, float alpha, float clip) {
  if (clip != 0.f) return prod(clipped(a, clip), clipped(b, clip), transB, alpha);
  int n = transB ? b.rows : b.cols;
  Matrix c = Matrix::uninitialized(a.rows, n);
  if (a.rows == 0 || n == 0) return c;
  cblas_sgemm(CblasRowMajor, CblasNoTrans, transB ? CblasTrans : CblasNoTrans, a.rows, n, a.cols,
              alpha, a.data.data(), a.cols, b.data.data(), b.cols, 0.f, c.data.data(), n);
  return c;
}

Matrix affine(const Matrix& x, const Matrix& w, const Matrix& b, bool transW, float clip) {
  Matrix y = prod(x, w, transW, 1.f, clip);
  for (int r = 0; r < y.rows; ++r) {
    float* out = y.row(r);
    for (int c = 0; c < y.cols; ++c) out[c] += b.data[c];
  }
  return y;
}

ORVANE_VECTOR_CLONES void addInPlace(Matrix& y, const Matrix& x) {
  for (size_t i = 0; i < y.data.size(); ++i) y.data[i] += x.data[i];
}

ORVANE_VECTOR_CLONES void layerNormInPlace(Matrix& x, const Matrix& gamma, const Matrix& beta,
                                           float eps) {
  for (int r = 0; r < x.rows; ++r) {
    float* v = x.row(r);
    float sum = 0.f;
    for (int c = 0; c < x.cols; ++c) sum += v[c];
    float mean = sum / x.cols;
    float sqSum = 0.f;
    for (int c = 0; c < x.cols; ++c) sqSum += (v[c] - mean) * (v[c] - mean);
    float sigma = std::sqrt(eps + sqSum / x.cols);
    for (int c = 0; c < x.cols; ++c) v[c] = gamma.data[c] * ((v[c] - mean) / sigma) + beta.data[c];
  }
}

float sigmoid(float x) {
  if (x > 0.f) return 1.f / (1.f + std::exp(-x));
  float e = std::exp(x);
  return e / (1.f + e);
}

namespace {

ORVANE_VECTOR_CLONES void swishInPlace(float* x, int n, float a) {
  transformBlocks8(x, n, [a](float* p) {
    Floats8 v;
    load8(p, v);
    Floats8 e = -a * v;
    exp8(e);
    store8(p, v / (1.f + e));
  });
}

}  // namespace

bool isActivationName(const std::string& name) {
  return name == "relu" || name == "swish" || name == "gelu";
}

void activateInPlace(Matrix& x, const std::string& name) {
  if (name == "relu") {
    for (float& v : x.data) v = std::max(0.f, v);
  } else if (name == "swish" || name == "gelu") {
    // x * sigmoid(a x) = x / (1 + e^(-a x))
    const float a = name == "swish" ? 1.f : 1.702f;
    swishInPlace(x.data.data(), (int)x.data.size(), a);
  } else {
    ABORT("Invalid activation name '{}'", name);
  }
}

void softmaxInPlace(float* row, int n) {
  float max = rowMax(row, n);
  for (int i = 0; i < n; ++i) row[i] -= max;
  expInPlace(row, n);
  float sum = 0.f;
  for (int i = 0; i < n; ++i) sum += row[i];
  for (int i = 0; i < n; ++i) row[i] /= sum;
}

ORVANE_VECTOR_CLONES void logSoftmaxInPlace(float* row, int n) {
  // Two passes over the row: the exponentials are summed, never stored.
  float max = rowMax(row, n);
  Floats8 sums{};
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Floats8 e;
    load8(row + i, e);
    e -= max;
    exp8(e);
    sums += e;
  }
  float sum =
      ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
  for (; i < n; ++i) sum += std::exp(row[i] - max);
  float logSum = std::log(sum);
  for (i = 0; i < n; ++i) row[i] = row[i] - max - logSum;
}

}  // namespace cpu
}  // namespace marian
