#pragma once

#include <string>

#include "tensors/matrix.h"

namespace marian {
namespace cpu {

// Limits BLAS to one thread in the calling process; workers run in parallel.
void useSingleThreadedBlas();

// C = alpha * A * op(B) (+ C when accumulate), op(B) = Bᵀ if transB. With
// clip != 0 both inputs are first clipped to [-clip, clip].
// REQUIRES: A.cols == rows of op(B).
Matrix prod(const Matrix& a, const Matrix& b, bool transB, float alpha = 1.f, float clip = 0.f);

// x * W + b, b broadcast over rows (b has one row).
Matrix affine(const Matrix& x, const Matrix& w, const Matrix& b, bool transW = false,
              float clip = 0.f);

void addInPlace(Matrix& y, const Matrix& x);

// Per row: gamma * (x - mean) / sqrt(var + eps) + beta, biased variance.
void layerNormInPlace(Matrix& x, const Matrix& gamma, const Matrix& beta, float eps);

float sigmoid(float x);

// e^x element-wise, within 2 ulp, inputs clamped to the float range of e^x.
void expInPlace(float* x, int n);

// Applies "relu", "swish" or "gelu" element-wise; aborts
// "Invalid activation name '<name>'" for anything else.
void activateInPlace(Matrix& x, const std::string& name);
// True for the names activateInPlace accepts.
bool isActivationName(const std::string& name);

// Row softmax with the maximum subtracted.
void softmaxInPlace(float* row, int n);
// Row log-softmax: x - max - log(sum(exp(x - max))).
void logSoftmaxInPlace(float* row, int n);

}  // namespace cpu
}  // namespace marian
