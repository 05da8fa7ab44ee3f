#include "feat/srfft.h"

#include <cmath>

namespace kaldi {

template <typename Real>
SplitRadixComplexFft<Real>::SplitRadixComplexFft(MatrixIndexT N) : N_(N) {
  KALDI_ASSERT(N >= 1 && (N & (N - 1)) == 0);
  cos_.resize(N);
  sin_.resize(N);
  for (MatrixIndexT k = 0; k < N; k++) {
    double angle = M_2PI * k / N;
    cos_[k] = static_cast<Real>(std::cos(angle));
    sin_[k] = static_cast<Real>(std::sin(angle));
  }
  in_re_.resize(N);
  in_im_.resize(N);
  out_re_.resize(N);
  out_im_.resize(N);
}

template <typename Real>
void SplitRadixComplexFft<Real>::Transform(const Real *in_re, const Real *in_im,
                                           MatrixIndexT stride, Real *out_re, Real *out_im,
                                           MatrixIndexT n) const {
  if (n == 1) {
    out_re[0] = in_re[0];
    out_im[0] = in_im[0];
    return;
  }
  if (n == 2) {
    Real ar = in_re[0], ai = in_im[0], br = in_re[stride], bi = in_im[stride];
    out_re[0] = ar + br;
    out_im[0] = ai + bi;
    out_re[1] = ar - br;
    out_im[1] = ai - bi;
    return;
  }
  if (n == 4) {
    // The general step below with its only twiddle, 1, written out.
    Real x0r = in_re[0], x0i = in_im[0], x1r = in_re[stride], x1i = in_im[stride];
    Real x2r = in_re[2 * stride], x2i = in_im[2 * stride];
    Real x3r = in_re[3 * stride], x3i = in_im[3 * stride];
    Real er = x0r + x2r, ei = x0i + x2i, fr = x0r - x2r, fi = x0i - x2i;
    Real sr = x1r + x3r, si = x1i + x3i, dr = x1r - x3r, di = x1i - x3i;
    out_re[0] = er + sr;
    out_im[0] = ei + si;
    out_re[2] = er - sr;
    out_im[2] = ei - si;
    out_re[1] = fr + di;
    out_im[1] = fi - dr;
    out_re[3] = fr - di;
    out_im[3] = fi + dr;
    return;
  }
  // X_k = E_k + W^k O1_k + W^3k O3_k with E over the even points, O1 over
  // points 1 mod 4 and O3 over points 3 mod 4 (W = exp(-2 pi i / n)).
  MatrixIndexT half = n / 2, quarter = n / 4;
  Transform(in_re, in_im, 2 * stride, out_re, out_im, half);
  Transform(in_re + stride, in_im + stride, 4 * stride, out_re + half, out_im + half, quarter);
  Transform(in_re + 3 * stride, in_im + 3 * stride, 4 * stride, out_re + half + quarter,
            out_im + half + quarter, quarter);
  MatrixIndexT step = N_ / n;  // twiddle table stride for this size
  for (MatrixIndexT k = 0; k < quarter; k++) {
    Real c1 = cos_[k * step], s1 = sin_[k * step];
    Real c3 = cos_[3 * k * step], s3 = sin_[3 * k * step];  // 3k < n, so within the table
    Real o1r = out_re[half + k], o1i = out_im[half + k];
    Real o3r = out_re[half + quarter + k], o3i = out_im[half + quarter + k];
    // multiply by exp(-i angle): (r + i m)(c - i s)
    Real z1r = o1r * c1 + o1i * s1, z1i = o1i * c1 - o1r * s1;
    Real z3r = o3r * c3 + o3i * s3, z3i = o3i * c3 - o3r * s3;
    Real sum_r = z1r + z3r, sum_i = z1i + z3i;
    Real dif_r = z1r - z3r, dif_i = z1i - z3i;
    Real u0r = out_re[k], u0i = out_im[k];
    Real u1r = out_re[k + quarter], u1i = out_im[k + quarter];
    out_re[k] = u0r + sum_r;
    out_im[k] = u0i + sum_i;
    out_re[k + half] = u0r - sum_r;
    out_im[k + half] = u0i - sum_i;
    // u1 -/+ i (z1 - z3)
    out_re[k + quarter] = u1r + dif_i;
    out_im[k + quarter] = u1i - dif_r;
    out_re[k + half + quarter] = u1r - dif_i;
    out_im[k + half + quarter] = u1i + dif_r;
  }
}

template <typename Real>
void SplitRadixComplexFft<Real>::Compute(Real *x, Real *y, bool forward) {
  // The backward transform is the conjugate of the forward one of the
  // conjugate input.
  for (MatrixIndexT i = 0; i < N_; i++) {
    in_re_[i] = x[i];
    in_im_[i] = forward ? y[i] : -y[i];
  }
  Transform(in_re_.data(), in_im_.data(), 1, out_re_.data(), out_im_.data(), N_);
  for (MatrixIndexT i = 0; i < N_; i++) {
    x[i] = out_re_[i];
    y[i] = forward ? out_im_[i] : -out_im_[i];
  }
}

template <typename Real>
void SplitRadixComplexFft<Real>::Compute(Real *data, bool forward) {
  if (forward) {
    // Read the interleaved input in place: real parts at stride 2.
    Transform(data, data + 1, 2, out_re_.data(), out_im_.data(), N_);
  } else {
    for (MatrixIndexT i = 0; i < N_; i++) {
      in_re_[i] = data[2 * i];
      in_im_[i] = -data[2 * i + 1];
    }
    Transform(in_re_.data(), in_im_.data(), 1, out_re_.data(), out_im_.data(), N_);
  }
  for (MatrixIndexT i = 0; i < N_; i++) {
    data[2 * i] = out_re_[i];
    data[2 * i + 1] = forward ? out_im_[i] : -out_im_[i];
  }
}

template <typename Real>
SplitRadixRealFft<Real>::SplitRadixRealFft(MatrixIndexT N) : N_(N), half_(N / 2) {
  KALDI_ASSERT(N >= 4 && (N & (N - 1)) == 0);
  cos_.resize(N / 2 + 1);
  sin_.resize(N / 2 + 1);
  for (MatrixIndexT k = 0; k <= N / 2; k++) {
    double angle = M_2PI * k / N;
    cos_[k] = static_cast<Real>(std::cos(angle));
    sin_[k] = static_cast<Real>(std::sin(angle));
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
  Real z0r = data[0], z0i = data[1];
  data[0] = z0r + z0i;
  data[1] = z0r - z0i;
  for (MatrixIndexT k = 1; 2 * k <= N2; k++) {
    MatrixIndexT j = N2 - k;
    Real ar = data[2 * k], ai = data[2 * k + 1], br = data[2 * j], bi = data[2 * j + 1];
    Real cr = 0.5 * (ar + br), ci = 0.5 * (ai - bi);
    Real dr = 0.5 * (ai + bi), di = -0.5 * (ar - br);
    Real wr = cos_[k], wi = -sin_[k];
    Real er = wr * dr - wi * di, ei = wr * di + wi * dr;
    data[2 * k] = cr + er;
    data[2 * k + 1] = ci + ei;
    if (j != k) {
      data[2 * j] = cr - er;
      data[2 * j + 1] = ei - ci;
    }
  }
}

template class SplitRadixComplexFft<float>;
template class SplitRadixComplexFft<double>;
template class SplitRadixRealFft<float>;
template class SplitRadixRealFft<double>;

}  // namespace kaldi
