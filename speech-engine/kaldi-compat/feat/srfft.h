// Split-radix FFTs of power-of-two length in single or double precision,
// with their twiddle factors computed once at construction.
//
// The order of the floating-point operations is part of the contract: the
// features computed downstream take logarithms of tiny powers, so every
// rounding step here (table values, butterfly grouping, the real-FFT twiddle
// recurrence) is fixed to give bit-identical spectra to the reference
// feature pipeline.
#ifndef KALDI_FEAT_SRFFT_H_
#define KALDI_FEAT_SRFFT_H_

#include <vector>

#include "base/kaldi-common.h"
#include "matrix/matrix-lib.h"

namespace kaldi {

template <typename Real>
class SplitRadixRealFft;

template <typename Real>
class SplitRadixComplexFft {
 public:
  // N: the number of complex points, a power of two >= 1.
  explicit SplitRadixComplexFft(MatrixIndexT N);

  // In-place DFT of N points stored as separate real and imaginary arrays.
  // forward: exponent sign -1; backward: +1. No scaling either way.
  void Compute(Real *x, Real *y, bool forward) const;

  // The same over interleaved (re, im) pairs, 2N values.
  void Compute(Real *data, bool forward);

  MatrixIndexT Size() const { return N_; }

 private:
  // Decimation in frequency over the 2^logn points at xr, xi; the output is
  // left in bit-reversed order. D is Real or a vector of Real with one
  // frame per lane.
  template <typename D>
  void ComputeRecursive(D *xr, D *xi, int logn) const;
  void BitReversePermute(Real *x) const;

  friend class SplitRadixRealFft<Real>;  // reads the bit-reversed output

  MatrixIndexT N_;
  int logn_;
  // The twiddles of one size m = 2^l, l >= 4, indexed by the point n:
  // cos, -(sin + cos) and sin - cos of 2 pi n / m, then the same of three
  // times that angle. Entries 0 and m/8 are unused.
  struct Twiddles {
    std::vector<Real> c, spc, smc, c3, spc3, smc3;
  };
  std::vector<Twiddles> tables_;            // sizes 2^4, 2^5, ...
  std::vector<MatrixIndexT> bit_reversed_;  // index i -> its bit reversal
  std::vector<Real> scratch_re_, scratch_im_;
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

  // The power spectra of the forward transforms of num_frames frames of N
  // values, frame f at data + f * stride: entry k = 0 .. N/2 of each frame
  // becomes |X_k|^2 (the rest is left undefined), bit-identical to Compute
  // followed by squaring, in Real, re * re + im * im. Several frames go
  // through the SIMD lanes at once.
  void ComputePowerFrames(int32 num_frames, Real *data, MatrixIndexT stride);

 private:
  // From the bit-reversed half-length transform re, im to the output
  // layout of Compute, in out (2 * (N/2) values).
  template <typename D>
  void Untangle(const D *re, const D *im, D *out) const;
  // The N/2 + 1 powers |X_k|^2 of an output of Untangle.
  template <typename D>
  void PowerOf(const D *fft, D *power) const;

  MatrixIndexT N_;
  SplitRadixComplexFft<Real> half_;
  // exp(-2 pi i k / N) for k = 1 .. N/4, built by repeated multiplication
  // with exp(-2 pi i / N) in Real precision (not from cos/sin of each k).
  std::vector<Real> twiddle_re_, twiddle_im_;
  std::vector<Real> scratch_re_, scratch_im_;
};

}  // namespace kaldi

#endif  // KALDI_FEAT_SRFFT_H_
