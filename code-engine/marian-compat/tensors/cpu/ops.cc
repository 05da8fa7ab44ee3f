#include "tensors/cpu/ops.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>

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

}  // namespace

void useSingleThreadedBlas() { openblas_set_num_threads(1); }

Matrix prod(const Matrix& a, const Matrix& b, bool transB, float alpha, float clip) {
  if(clip != 0.f)
    return prod(clipped(a, clip), clipped(b, clip), transB, alpha);
  int n = transB ? b.rows : b.cols;
  Matrix c(a.rows, n);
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
  } else if(name == "swish") {
    for(float& v : x.data)
      v = v * sigmoid(v);
  } else if(name == "gelu") {
    for(float& v : x.data)
      v = v * sigmoid(1.702f * v);
  } else {
    ABORT("Invalid activation name '{}'", name);
  }
}

void softmaxInPlace(float* row, int n) {
  float max = *std::max_element(row, row + n);
  float sum = 0.f;
  for(int i = 0; i < n; ++i) {
    row[i] = std::exp(row[i] - max);
    sum += row[i];
  }
  for(int i = 0; i < n; ++i)
    row[i] /= sum;
}

void logSoftmaxInPlace(float* row, int n) {
  float max = *std::max_element(row, row + n);
  float sum = 0.f;
  for(int i = 0; i < n; ++i)
    sum += std::exp(row[i] - max);
  float logSum = std::log(sum);
  for(int i = 0; i < n; ++i)
    row[i] = row[i] - max - logSum;
}

}  // namespace cpu
}  // namespace marian
