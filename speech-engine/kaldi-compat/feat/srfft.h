// Split-radix FFTs of power-of-two length in single or double precision,
// with their twiddle factors computed once at construction.
#ifndef KALDI_FEAT_SRFFT_H_
#define KALDI_FEAT_SRFFT_H_

#include <vector>

#include "base/kaldi-common.h"
#include "matrix/matrix-lib.h"

namespace kaldi {

template <typename Real>
class SplitRadixComplexFft {
 public:
  // N: the number of complex points, a power of two >= 1.
  explicit SplitRadixComplexFft(MatrixIndexT N);

  // In-place DFT of N points stored as separate real and imaginary arrays.
  // forward: exponent sign -1; backward: +1. No scaling either way.
  void Compute(Real *x, Real *y, bool forward);

  // The same over interleaved (re, im) pairs, 2N values.
  void Compute(Real *data, bool forward);

  MatrixIndexT Size() const { return N_; }

 private:
  // DFT of the n points in[0], in[stride], ... into out[0..n), forward sign.
  void Transform(const Real *in_re, const Real *in_im, MatrixIndexT stride, Real *out_re,
                 Real *out_im, MatrixIndexT n) const;

  MatrixIndexT N_;
  std::vector<Real> cos_, sin_;  // cos/sin(2 pi k / N), k < N
  std::vector<Real> in_re_, in_im_, out_re_, out_im_;  // scratch
};

template <typename Real>
class SplitRadixRealFft {
 public:
  // N: the number of real points, a power of two >= 4.
  explicit SplitRadixRealFft(MatrixIndexT N);

  // In-place forward DFT of N real values, unscaled. Output layout:
  // data[0] = X_0, data[1] = X_{N/2} (both real), then (re, im) of
  // X_1 ... X_{N/2-1}. Only forward is available; false raises an error.
  void Compute(Real *data, bool forward);

 private:
  MatrixIndexT N_;
  SplitRadixComplexFft<Real> half_;
  std::vector<Real> cos_, sin_;  // cos/sin(2 pi k / N), k <= N/2
};

}  // namespace kaldi

#endif  // KALDI_FEAT_SRFFT_H_
