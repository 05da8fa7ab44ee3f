#include "feat/srfft.h"

#include <cmath>
#include <utility>

#ifdef __SSE__
#include <xmmintrin.h>
#endif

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
    MatrixIndexT m = MatrixIndexT(1) << l, m4 = m / 4, m8 = m / 8;
    Twiddles t;
    for (std::vector<Real> *v : {&t.c, &t.spc, &t.smc, &t.c3, &t.spc3, &t.smc3}) v->assign(m4, 0);
    for (MatrixIndexT n = 1; n < m4; n++) {
      if (n == m8) continue;
      Real angle = n * M_2PI / m;
      Real c = std::cos(angle), s = std::sin(angle);
      t.c[n] = c;
      t.spc[n] = -(s + c);
      t.smc[n] = s - c;
      angle = 3 * n * M_2PI / m;
      c = std::cos(angle);
      s = std::sin(angle);
      t.c3[n] = c;
      t.spc3[n] = -(s + c);
      t.smc3[n] = s - c;
    }
    tables_.push_back(std::move(t));
  }
  scratch_re_.resize(N);
  scratch_im_.resize(N);
}

namespace {

// The transforms below work on D, either Real or a vector of Real that
// holds the same point of several frames: every lane then goes through the
// same operations as a single frame would.
template <typename Real>
struct Lanes;
template <>
struct Lanes<float> {
  typedef float Type __attribute__((vector_size(16)));
  static const int kCount = 4;
};
template <>
struct Lanes<double> {
  typedef double Type __attribute__((vector_size(16)));
  static const int kCount = 2;
};

// The rotations of the twiddle step, three multiplications each: (r, i)
// times exp(-i theta) from c = cos, spc = -(sin + cos), smc = sin - cos.
// The pointers never alias, so the loops vectorize.
template <typename Real, typename D>
void Rotate(D *__restrict r, D *__restrict i, const Real *__restrict c, const Real *__restrict spc,
            const Real *__restrict smc, MatrixIndexT begin, MatrixIndexT end) {
  for (MatrixIndexT n = begin; n < end; n++) {
    D t2 = c[n] * (r[n] + i[n]);
    D t1 = spc[n] * r[n] + t2;
    r[n] = smc[n] * i[n] + t2;
    i[n] = t1;
  }
}

// The transforms of 2, 4 and 8 points, written out; same operations as the
// general step below.
template <typename D>
inline void Fft2(D *__restrict xr, D *__restrict xi) {
  D t = xr[0] + xr[1];
  xr[1] = xr[0] - xr[1];
  xr[0] = t;
  t = xi[0] + xi[1];
  xi[1] = xi[0] - xi[1];
  xi[0] = t;
}

template <typename D>
inline void Fft4(D *__restrict xr, D *__restrict xi) {
  D t1, t2;
  t1 = xr[0] + xr[2];
  xr[2] = xr[0] - xr[2];
  xr[0] = t1;
  t1 = xi[0] + xi[2];
  xi[2] = xi[0] - xi[2];
  xi[0] = t1;
  t1 = xr[1] + xr[3];
  xr[3] = xr[1] - xr[3];
  xr[1] = t1;
  t1 = xi[1] + xi[3];
  xi[3] = xi[1] - xi[3];
  xi[1] = t1;
  t1 = xr[0] + xr[1];
  xr[1] = xr[0] - xr[1];
  xr[0] = t1;
  t1 = xi[0] + xi[1];
  xi[1] = xi[0] - xi[1];
  xi[0] = t1;
  t1 = xr[2] + xi[3];
  t2 = xi[2] + xr[3];
  xi[2] = xi[2] - xr[3];
  xr[3] = xr[2] - xi[3];
  xr[2] = t1;
  xi[3] = t2;
}

// The first two steps of the general decimation over m points: sums of
// the halves, then a - i b and a + i b from the differences a, b of the
// quarters (for the outputs 1 and 3 mod 4).
template <typename D>
inline void SplitSteps(D *__restrict xr, D *__restrict xi, MatrixIndexT m) {
  MatrixIndexT m2 = m / 2, m4 = m / 4;
  for (MatrixIndexT n = 0; n < m2; n++) {
    D sr = xr[n] + xr[n + m2], si = xi[n] + xi[n + m2];
    xr[n + m2] = xr[n] - xr[n + m2];
    xi[n + m2] = xi[n] - xi[n + m2];
    xr[n] = sr;
    xi[n] = si;
  }
  D *__restrict r1 = xr + m2, *__restrict r2 = r1 + m4;
  D *__restrict i1 = xi + m2, *__restrict i2 = i1 + m4;
  for (MatrixIndexT n = 0; n < m4; n++) {
    D a_r = r1[n], a_i = i1[n], b_r = r2[n], b_i = i2[n];
    r1[n] = a_r + b_i;
    i1[n] = a_i - b_r;
    r2[n] = a_r - b_i;
    i2[n] = a_i + b_r;
  }
}

// The twiddles at n = m/8, exp(-i pi/4) and exp(-3i pi/4), as multiples of
// sqrt(1/2); r1, i1 and r2, i2 point at that element of the two quarters.
template <typename Real, typename D>
inline void EighthTwiddles(D *__restrict r1, D *__restrict i1, D *__restrict r2, D *__restrict i2) {
  const Real sqhalf = M_SQRT1_2;
  D t = sqhalf * (*r1 + *i1);
  *i1 = sqhalf * (*i1 - *r1);
  *r1 = t;
  t = sqhalf * (*i2 - *r2);
  *i2 = -sqhalf * (*r2 + *i2);
  *r2 = t;
}

template <typename Real, typename D>
inline void Fft8(D *__restrict xr, D *__restrict xi) {
  SplitSteps(xr, xi, 8);
  EighthTwiddles<Real>(xr + 5, xi + 5, xr + 7, xi + 7);
  Fft4(xr, xi);
  Fft2(xr + 4, xi + 4);
  Fft2(xr + 6, xi + 6);
}

}  // namespace

template <typename Real>
template <typename D>
void SplitRadixComplexFft<Real>::ComputeRecursive(D *xr, D *xi, int logn) const {
  switch (logn) {
    case 0: return;
    case 1: Fft2(xr, xi); return;
    case 2: Fft4(xr, xi); return;
    case 3: Fft8<Real>(xr, xi); return;
  }
  MatrixIndexT m = MatrixIndexT(1) << logn, m2 = m / 2, m4 = m / 4, m8 = m / 8;
  SplitSteps(xr, xi, m);
  // Twiddles exp(-i theta) and exp(-3i theta), theta = 2 pi n / m.
  D *r1 = xr + m2, *r2 = r1 + m4, *i1 = xi + m2, *i2 = i1 + m4;
  const Twiddles &t = tables_[logn - 4];
  Rotate(r1, i1, t.c.data(), t.spc.data(), t.smc.data(), 1, m8);
  Rotate(r1, i1, t.c.data(), t.spc.data(), t.smc.data(), m8 + 1, m4);
  Rotate(r2, i2, t.c3.data(), t.spc3.data(), t.smc3.data(), 1, m8);
  Rotate(r2, i2, t.c3.data(), t.spc3.data(), t.smc3.data(), m8 + 1, m4);
  EighthTwiddles<Real>(r1 + m8, i1 + m8, r2 + m8, i2 + m8);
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
    scratch_re_[i] = data[2 * static_cast<size_t>(i)];
    scratch_im_[i] = data[2 * static_cast<size_t>(i) + 1];
  }
  Compute(scratch_re_.data(), scratch_im_.data(), forward);
  for (MatrixIndexT i = 0; i < N_; i++) {
    data[2 * static_cast<size_t>(i)] = scratch_re_[i];
    data[2 * static_cast<size_t>(i) + 1] = scratch_im_[i];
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
  scratch_re_.resize(N / 2);
  scratch_im_.resize(N / 2);
}

template <typename Real>
template <typename D>
void SplitRadixRealFft<Real>::Untangle(const D *re, const D *im, D *out) const {
  // The N real values are N/2 complex points z_n = x_2n + i x_2n+1. With
  // Z = DFT(z), the even and odd halves' transforms are
  // C_k = (Z_k + conj Z_{N/2-k}) / 2 and D_k = (Z_k - conj Z_{N/2-k}) / 2i,
  // and X_k = C_k + W^k D_k, X_{N/2-k} = conj(C_k - W^k D_k), W = exp(-2 pi i / N).
  MatrixIndexT N2 = N_ / 2;
  const MatrixIndexT *rev = half_.bit_reversed_.data();  // Z_k is at rev[k]
  const Real half = 0.5;
  for (MatrixIndexT k = 1; 2 * k <= N2; k++) {
    MatrixIndexT j = N2 - k;
    D zkr = re[rev[k]], zki = im[rev[k]], zjr = re[rev[j]], zji = im[rev[j]];
    Real wr = twiddle_re_[k - 1], wi = twiddle_im_[k - 1];
    D cr = half * (zkr + zjr), ci = half * (zki - zji);
    D dr = half * (zki + zji), di = -half * (zkr - zjr);
    out[2 * static_cast<size_t>(k)] = cr + (wr * dr - wi * di);
    out[2 * static_cast<size_t>(k) + 1] = ci + (wr * di + wi * dr);
    if (j != k) {
      // W^j = -conj(W^k).
      out[2 * static_cast<size_t>(j)] = cr + (-wr * dr - wi * -di);
      out[2 * static_cast<size_t>(j) + 1] = -ci + (-wr * -di + wi * dr);
    }
  }
  out[0] = re[0] + im[0];
  out[1] = re[0] - im[0];
}

template <typename Real>
void SplitRadixRealFft<Real>::Compute(Real *data, bool forward) {
  if (!forward) KALDI_ERR << "The inverse real FFT is not available.";
  MatrixIndexT N2 = N_ / 2;
  Real *re = scratch_re_.data(), *im = scratch_im_.data();
  for (MatrixIndexT n = 0; n < N2; n++) {
    re[n] = data[2 * static_cast<size_t>(n)];
    im[n] = data[2 * static_cast<size_t>(n) + 1];
  }
  half_.ComputeRecursive(re, im, half_.logn_);
  Untangle(re, im, data);
}

namespace {

// Lane l of re[n], im[n] from frames[l][2n], frames[l][2n + 1], n < half.
template <typename Real, typename V>
void GatherLanes(Real *const *frames, MatrixIndexT half, V *re, V *im) {
  const int num_lanes = Lanes<Real>::kCount;
  for (MatrixIndexT n = 0; n < half; n++) {
    V r, i;
    for (int l = 0; l < num_lanes; l++) {
      r[l] = frames[l][2 * static_cast<size_t>(n)];
      i[l] = frames[l][2 * static_cast<size_t>(n) + 1];
    }
    re[n] = r;
    im[n] = i;
  }
}

#ifdef __SSE__
// Four frames at a time as 4 x 4 transposes of their values.
template <>
void GatherLanes(float *const *frames, MatrixIndexT half, Lanes<float>::Type *re,
                 Lanes<float>::Type *im) {
  MatrixIndexT n = 0;
  for (; n + 2 <= half; n += 2) {
    const size_t at = 2 * static_cast<size_t>(n);
    __m128 a = _mm_loadu_ps(frames[0] + at), b = _mm_loadu_ps(frames[1] + at);
    __m128 c = _mm_loadu_ps(frames[2] + at), d = _mm_loadu_ps(frames[3] + at);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    re[n] = a;
    im[n] = b;
    re[n + 1] = c;
    im[n + 1] = d;
  }
  for (; n < half; n++) {
    for (int l = 0; l < 4; l++) {
      re[n][l] = frames[l][2 * static_cast<size_t>(n)];
      im[n][l] = frames[l][2 * static_cast<size_t>(n) + 1];
    }
  }
}
#endif

}  // namespace

template <typename Real>
void SplitRadixRealFft<Real>::ComputePowerFrames(int32 num_frames, Real *data,
                                                 MatrixIndexT stride) {
  typedef typename Lanes<Real>::Type V;
  const int num_lanes = Lanes<Real>::kCount;
  MatrixIndexT N2 = N_ / 2;
  std::vector<V> re(N2), im(N2), out(N_), power(N2 + 1);
  int32 f = 0;
  for (; f + num_lanes <= num_frames; f += num_lanes) {
    Real *frames[Lanes<Real>::kCount];
    for (int l = 0; l < num_lanes; l++) frames[l] = data + (f + l) * stride;
    GatherLanes(frames, N2, re.data(), im.data());
    half_.ComputeRecursive(re.data(), im.data(), half_.logn_);
    Untangle(re.data(), im.data(), out.data());
    PowerOf(out.data(), power.data());
    for (MatrixIndexT k = 0; k <= N2; k++) {
      V p = power[k];
      for (int l = 0; l < num_lanes; l++) frames[l][k] = p[l];
    }
  }
  for (; f < num_frames; f++) {
    Real *frame = data + f * stride;
    Compute(frame, true);
    PowerOf(frame, frame);
  }
}

template <typename Real>
template <typename D>
void SplitRadixRealFft<Real>::PowerOf(const D *fft, D *power) const {
  // In place is fine: entry k is written after entries 2k, 2k + 1 are read.
  MatrixIndexT N2 = N_ / 2;
  D first = fft[0] * fft[0], last = fft[1] * fft[1];
  for (MatrixIndexT k = 1; k < N2; k++) {
    D re = fft[2 * static_cast<size_t>(k)], im = fft[2 * static_cast<size_t>(k) + 1];
    power[k] = re * re + im * im;
  }
  power[0] = first;
  power[N2] = last;
}

template class SplitRadixComplexFft<float>;
template class SplitRadixComplexFft<double>;
template class SplitRadixRealFft<float>;
template class SplitRadixRealFft<double>;

}  // namespace kaldi
