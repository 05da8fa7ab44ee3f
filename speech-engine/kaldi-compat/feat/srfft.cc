#include "feat/srfft.h"

#include <cmath>
#include <utility>

namespace kaldi {

template <typename Real>
SplitRadixComplexFft<Real>::SplitRadixComplexFft(MatrixIndexT N) : N_(N), logn_(0) {
  KALDI_ASSERT(N >= 1 && (N & (N - 1)) == 0);
  while ((MatrixIndexT(1) << logn_) < N) logn_++;
  bit_reversed_.resize(N);
  for (MatrixIndexT i = 0; i < N; i++) {
    MatrixIndexT r = 0;
    for (int b = 0; b < logn_; b++)
      if (i & (MatrixIndexT(1) << b)) r |= MatrixIndexT(1) << (logn_ - 1 - b);
    bit_reversed_[i] = r;
  }
  // The angles are rounded to Real before cos and sin are taken, and the
  // sums are formed in Real.
  for (int l = 4; l <= logn_; l++) {
    MatrixIndexT m = MatrixIndexT(1) << l, m4 = m / 4, m8 = m / 8, count = m4 - 2;
    std::vector<Real> table(6 * count);
    Real *cn = &table[0], *spcn = cn + count, *smcn = spcn + count;
    Real *c3n = smcn + count, *spc3n = c3n + count, *smc3n = spc3n + count;
    for (MatrixIndexT n = 1; n < m4; n++) {
      if (n == m8) continue;
      Real angle = n * M_2PI / m;
      Real c = std::cos(angle), s = std::sin(angle);
      *cn++ = c;
      *spcn++ = -(s + c);
      *smcn++ = s - c;
      angle = 3 * n * M_2PI / m;
      c = std::cos(angle);
      s = std::sin(angle);
      *c3n++ = c;
      *spc3n++ = -(s + c);
      *smc3n++ = s - c;
    }
    tables_.push_back(std::move(table));
  }
  scratch_re_.resize(N);
  scratch_im_.resize(N);
}

template <typename Real>
void SplitRadixComplexFft<Real>::ComputeRecursive(Real *xr, Real *xi, int logn) const {
  Real t1, t2;
  if (logn == 0) return;
  if (logn == 1) {
    t1 = xr[0] + xr[1]; xr[1] = xr[0] - xr[1]; xr[0] = t1;
    t1 = xi[0] + xi[1]; xi[1] = xi[0] - xi[1]; xi[0] = t1;
    return;
  }
  if (logn == 2) {
    t1 = xr[0] + xr[2]; xr[2] = xr[0] - xr[2]; xr[0] = t1;
    t1 = xi[0] + xi[2]; xi[2] = xi[0] - xi[2]; xi[0] = t1;
    t1 = xr[1] + xr[3]; xr[3] = xr[1] - xr[3]; xr[1] = t1;
    t1 = xi[1] + xi[3]; xi[3] = xi[1] - xi[3]; xi[1] = t1;
    t1 = xr[0] + xr[1]; xr[1] = xr[0] - xr[1]; xr[0] = t1;
    t1 = xi[0] + xi[1]; xi[1] = xi[0] - xi[1]; xi[0] = t1;
    t1 = xr[2] + xi[3];
    t2 = xi[2] + xr[3];
    xi[2] = xi[2] - xr[3];
    xr[3] = xr[2] - xi[3];
    xr[2] = t1;
    xi[3] = t2;
    return;
  }
  MatrixIndexT m = MatrixIndexT(1) << logn, m2 = m / 2, m4 = m / 4, m8 = m / 8;
  // The even outputs come from the sums of the two halves.
  for (MatrixIndexT n = 0; n < m2; n++) {
    t1 = xr[n] + xr[n + m2]; xr[n + m2] = xr[n] - xr[n + m2]; xr[n] = t1;
    t2 = xi[n] + xi[n + m2]; xi[n + m2] = xi[n] - xi[n + m2]; xi[n] = t2;
  }
  // The differences of the quarters, a -/+ i b, for outputs 1 and 3 mod 4.
  Real *r1 = xr + m2, *r2 = r1 + m4, *i1 = xi + m2, *i2 = i1 + m4;
  for (MatrixIndexT n = 0; n < m4; n++) {
    t1 = r1[n] + i2[n];
    t2 = i1[n] + r2[n];
    i1[n] = i1[n] - r2[n];
    r2[n] = r1[n] - i2[n];
    r1[n] = t1;
    i2[n] = t2;
  }
  // Twiddles exp(-i theta) and exp(-3i theta), three multiplications each.
  const Real sqhalf = M_SQRT1_2;
  const Real *cn = nullptr, *spcn = nullptr, *smcn = nullptr;
  const Real *c3n = nullptr, *spc3n = nullptr, *smc3n = nullptr;
  if (logn >= 4) {
    MatrixIndexT count = m4 - 2;
    cn = tables_[logn - 4].data();
    spcn = cn + count;
    smcn = spcn + count;
    c3n = smcn + count;
    spc3n = c3n + count;
    smc3n = spc3n + count;
  }
  for (MatrixIndexT n = 1; n < m4; n++) {
    if (n == m8) {
      t1 = sqhalf * (r1[n] + i1[n]);
      i1[n] = sqhalf * (i1[n] - r1[n]);
      r1[n] = t1;
      t2 = sqhalf * (i2[n] - r2[n]);
      i2[n] = -sqhalf * (r2[n] + i2[n]);
      r2[n] = t2;
    } else {
      t2 = *cn++ * (r1[n] + i1[n]);
      t1 = *spcn++ * r1[n] + t2;
      r1[n] = *smcn++ * i1[n] + t2;
      i1[n] = t1;
      t2 = *c3n++ * (r2[n] + i2[n]);
      t1 = *spc3n++ * r2[n] + t2;
      r2[n] = *smc3n++ * i2[n] + t2;
      i2[n] = t1;
    }
  }
  ComputeRecursive(xr, xi, logn - 1);
  ComputeRecursive(xr + m2, xi + m2, logn - 2);
  ComputeRecursive(xr + m2 + m4, xi + m2 + m4, logn - 2);
}

template <typename Real>
void SplitRadixComplexFft<Real>::BitReversePermute(Real *x) const {
  for (MatrixIndexT i = 0; i < N_; i++) {
    MatrixIndexT j = bit_reversed_[i];
    if (j > i) std::swap(x[i], x[j]);
  }
}

template <typename Real>
void SplitRadixComplexFft<Real>::Compute(Real *x, Real *y, bool forward) const {
  // With real and imaginary parts exchanged on the way in and out, the
  // forward transform gives the backward one.
  if (!forward) std::swap(x, y);
  ComputeRecursive(x, y, logn_);
  if (logn_ > 1) {
    BitReversePermute(x);
    BitReversePermute(y);
  }
}

template <typename Real>
void SplitRadixComplexFft<Real>::Compute(Real *data, bool forward) {
  for (MatrixIndexT i = 0; i < N_; i++) {
    scratch_re_[i] = data[2 * i];
    scratch_im_[i] = data[2 * i + 1];
  }
  Compute(scratch_re_.data(), scratch_im_.data(), forward);
  for (MatrixIndexT i = 0; i < N_; i++) {
    data[2 * i] = scratch_re_[i];
    data[2 * i + 1] = scratch_im_[i];
  }
}

template <typename Real>
SplitRadixRealFft<Real>::SplitRadixRealFft(MatrixIndexT N) : N_(N), half_(N / 2) {
  KALDI_ASSERT(N >= 4 && (N & (N - 1)) == 0);
  Real root_re = std::cos(static_cast<Real>(-M_2PI / N)),
       root_im = std::sin(static_cast<Real>(-M_2PI / N));
  Real re = 1.0, im = 0.0;
  for (MatrixIndexT k = 1; 2 * k <= N / 2; k++) {
    Real next_re = re * root_re - im * root_im;
    im = re * root_im + im * root_re;
    re = next_re;
    twiddle_re_.push_back(re);
    twiddle_im_.push_back(im);
  }
}

template <typename Real>
void SplitRadixRealFft<Real>::Compute(Real *data, bool forward) {
  if (!forward) KALDI_ERR << "The inverse real FFT is not available.";
  // The N real values are N/2 complex points z_n = x_2n + i x_2n+1. With
  // Z = DFT(z), the even and odd halves' transforms are
  // C_k = (Z_k + conj Z_{N/2-k}) / 2 and D_k = (Z_k - conj Z_{N/2-k}) / 2i,
  // and X_k = C_k + W^k D_k, X_{N/2-k} = conj(C_k - W^k D_k), W = exp(-2 pi i / N).
  MatrixIndexT N2 = N_ / 2;
  half_.Compute(data, true);
  const Real half = 0.5;
  for (MatrixIndexT k = 1; 2 * k <= N2; k++) {
    Real wr = twiddle_re_[k - 1], wi = twiddle_im_[k - 1];
    Real cr = half * (data[2 * k] + data[N_ - 2 * k]);
    Real ci = half * (data[2 * k + 1] - data[N_ - 2 * k + 1]);
    Real dr = half * (data[2 * k + 1] + data[N_ - 2 * k + 1]);
    Real di = -half * (data[2 * k] - data[N_ - 2 * k]);
    data[2 * k] = cr + (wr * dr - wi * di);
    data[2 * k + 1] = ci + (wr * di + wi * dr);
    MatrixIndexT j = N2 - k;
    if (j != k) {
      // W^j = -conj(W^k).
      data[2 * j] = cr + (-wr * dr - wi * -di);
      data[2 * j + 1] = -ci + (-wr * -di + wi * dr);
    }
  }
  Real z0r = data[0], z0i = data[1];
  data[0] = z0r + z0i;
  data[1] = z0r - z0i;
}

template class SplitRadixComplexFft<float>;
template class SplitRadixComplexFft<double>;
template class SplitRadixRealFft<float>;
template class SplitRadixRealFft<double>;

}  // namespace kaldi
