#include "tensors/cpu/ops.h"

#include <cblas.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/logging.h"

namespace marian {
namespace cpu {
namespace {

Matrix clipped(const Matrix& m, float clip) {
  Matrix out = m;
  for(float& v : out.data)
    v = std::max(-clip, std::min(clip, v));
  return out;
}

// e^v in four lanes: 2^k * e^r with r = v - k ln 2 in [-ln2/2, ln2/2] and a
// degree-6 polynomial for e^r, inputs clamped to the float range of e^v.
inline __m128 exp4(__m128 v) {
  const __m128 hi = _mm_set1_ps(88.3762626647949f), lo = _mm_set1_ps(-87.3365478515625f);
  const __m128 one = _mm_set1_ps(1.f), half = _mm_set1_ps(0.5f);
  const float coefficients[] = {1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f,
                                1.6666665459e-1f, 5.0000001201e-1f};
  v = _mm_max_ps(_mm_min_ps(v, hi), lo);
  __m128 fk = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(1.44269504088896341f)), half);
  __m128 k = _mm_cvtepi32_ps(_mm_cvttps_epi32(fk));
  k = _mm_sub_ps(k, _mm_and_ps(_mm_cmpgt_ps(k, fk), one));  // floor
  __m128 r = _mm_sub_ps(v, _mm_mul_ps(k, _mm_set1_ps(0.693359375f)));
  r = _mm_add_ps(r, _mm_mul_ps(k, _mm_set1_ps(2.12194440e-4f)));
  __m128 p = _mm_set1_ps(1.9875691500e-4f);
  for(float c : coefficients)
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(c));
  p = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p, _mm_mul_ps(r, r)), r), one);
  __m128i exponent = _mm_slli_epi32(_mm_add_epi32(_mm_cvtps_epi32(k), _mm_set1_epi32(127)), 23);
  return _mm_mul_ps(p, _mm_castsi128_ps(exponent));
}

float horizontalSum(__m128 v) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

float rowMax(const float* row, int n) {
  float max = n > 0 ? row[0] : 0.f;
  int i = 0;
  if(n >= 4) {
    __m128 m = _mm_loadu_ps(row);
    for(i = 4; i + 4 <= n; i += 4)
      m = _mm_max_ps(m, _mm_loadu_ps(row + i));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, m);
    max = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
  }
  for(; i < n; ++i)
    max = std::max(max, row[i]);
  return max;
}

}  // namespace

void expInPlace(float* x, int n) {
  int i = 0;
  for(; i + 4 <= n; i += 4)
    _mm_storeu_ps(x + i, exp4(_mm_loadu_ps(x + i)));
  for(; i < n; ++i)
    x[i] = std::exp(x[i]);
}

void useSingleThreadedBlas() { openblas_set_num_threads(1); }

Matrix prod(const Matrix& a, const Matrix& b, bool transB, float alpha, float clip) {
  if(clip != 0.f)
    return prod(clipped(a, clip), clipped(b, clip), transB, alpha);
  int n = transB ? b.rows : b.cols;
  Matrix c = Matrix::uninitialized(a.rows, n);
  if(a.rows == 0 || n == 0)
    return c;
  cblas_sgemm(CblasRowMajor, CblasNoTrans, transB ? CblasTrans : CblasNoTrans, a.rows, n, a.cols,
              alpha, a.data.data(), a.cols, b.data.data(), b.cols, 0.f, c.data.data(), n);
  return c;
}

Matrix affine(const Matrix& x, const Matrix& w, const Matrix& b, bool transW, float clip) {
  Matrix y = prod(x, w, transW, 1.f, clip);
  for(int r = 0; r < y.rows; ++r) {
    float* out = y.row(r);
    for(int c = 0; c < y.cols; ++c)
      out[c] += b.data[c];
  }
  return y;
}

void addInPlace(Matrix& y, const Matrix& x) {
  for(size_t i = 0; i < y.data.size(); ++i)
    y.data[i] += x.data[i];
}

void layerNormInPlace(Matrix& x, const Matrix& gamma, const Matrix& beta, float eps) {
  for(int r = 0; r < x.rows; ++r) {
    float* v = x.row(r);
    float sum = 0.f;
    for(int c = 0; c < x.cols; ++c)
      sum += v[c];
    float mean = sum / x.cols;
    float sqSum = 0.f;
    for(int c = 0; c < x.cols; ++c)
      sqSum += (v[c] - mean) * (v[c] - mean);
    float sigma = std::sqrt(eps + sqSum / x.cols);
    for(int c = 0; c < x.cols; ++c)
      v[c] = gamma.data[c] * ((v[c] - mean) / sigma) + beta.data[c];
  }
}

float sigmoid(float x) {
  if(x > 0.f)
    return 1.f / (1.f + std::exp(-x));
  float e = std::exp(x);
  return e / (1.f + e);
}

void activateInPlace(Matrix& x, const std::string& name) {
  if(name == "relu") {
    for(float& v : x.data)
      v = std::max(0.f, v);
  } else if(name == "swish" || name == "gelu") {
    // x * sigmoid(a x) = x / (1 + e^(-a x))
    const float a = name == "swish" ? 1.f : 1.702f;
    float* v = x.data.data();
    int n = (int)x.data.size(), i = 0;
    const __m128 minusA = _mm_set1_ps(-a), one = _mm_set1_ps(1.f);
    for(; i + 4 <= n; i += 4) {
      __m128 in = _mm_loadu_ps(v + i);
      __m128 e = exp4(_mm_mul_ps(minusA, in));
      _mm_storeu_ps(v + i, _mm_div_ps(in, _mm_add_ps(one, e)));
    }
    for(; i < n; ++i)
      v[i] = v[i] / (1.f + std::exp(-a * v[i]));
  } else {
    ABORT("Invalid activation name '{}'", name);
  }
}

void softmaxInPlace(float* row, int n) {
  float max = rowMax(row, n);
  for(int i = 0; i < n; ++i)
    row[i] -= max;
  expInPlace(row, n);
  float sum = 0.f;
  for(int i = 0; i < n; ++i)
    sum += row[i];
  for(int i = 0; i < n; ++i)
    row[i] /= sum;
}

void logSoftmaxInPlace(float* row, int n) {
  // Two passes over the row: the exponentials are summed, never stored.
  float max = rowMax(row, n);
  const __m128 shift = _mm_set1_ps(max);
  __m128 sum0 = _mm_setzero_ps(), sum1 = _mm_setzero_ps();
  int i = 0;
  for(; i + 8 <= n; i += 8) {
    sum0 = _mm_add_ps(sum0, exp4(_mm_sub_ps(_mm_loadu_ps(row + i), shift)));
    sum1 = _mm_add_ps(sum1, exp4(_mm_sub_ps(_mm_loadu_ps(row + i + 4), shift)));
  }
  for(; i + 4 <= n; i += 4)
    sum0 = _mm_add_ps(sum0, exp4(_mm_sub_ps(_mm_loadu_ps(row + i), shift)));
  float sum = horizontalSum(_mm_add_ps(sum0, sum1));
  for(; i < n; ++i)
    sum += std::exp(row[i] - max);
  float logSum = std::log(sum);
  for(i = 0; i < n; ++i)
    row[i] = row[i] - max - logSum;
}

}  // namespace cpu
}  // namespace marian
