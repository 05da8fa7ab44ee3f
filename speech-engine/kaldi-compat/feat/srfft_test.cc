/*
 * Checks the FFTs in two ways. Complex and real transforms are compared, within a tolerance, with
 * a direct double-precision DFT, which serves as the independent reference. The batched power
 * spectra are instead compared exactly with the one-frame transform squared, because there
 * bit-identical results are the contract.
 */
#include "feat/srfft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kaldi {
namespace {

// The DFT by its definition, in double: X_k = sum_n x_n exp(sign 2 pi i k n / N).
void NaiveDft(const std::vector<double> &re, const std::vector<double> &im, int sign,
              std::vector<double> *out_re, std::vector<double> *out_im) {
  size_t n = re.size();
  out_re->assign(n, 0.0);
  out_im->assign(n, 0.0);
  for (size_t k = 0; k < n; k++)
    for (size_t t = 0; t < n; t++) {
      // The phase repeats every n steps, so reducing k * t modulo n leaves the value unchanged and
      // keeps the angle within one turn, where it is more accurate: for n = 4, k = t = 3, 9
      // becomes 1.
      double a = sign * M_2PI * static_cast<double>(k * t % n) / n;
      (*out_re)[k] += re[t] * std::cos(a) - im[t] * std::sin(a);
      (*out_im)[k] += re[t] * std::sin(a) + im[t] * std::cos(a);
    }
}

TEST(SplitRadixFftTest, ComplexTransformsMatchTheDefinitionBothWaysAndLayouts) {
  // Sizes 1 to 8 end in the written-out base cases; from 16 on the recursion and its twiddle
  // tables are used.
  for (int n : {1, 2, 4, 8, 16, 64, 256}) {
    std::vector<double> re(n), im(n), want_re, want_im;
    for (int i = 0; i < n; i++) {
      re[i] = std::sin(1.3 * i) + (i % 3);
      im[i] = std::cos(0.7 * i * i) - (i % 2);
    }
    for (bool forward : {true, false}) {
      NaiveDft(re, im, forward ? -1 : 1, &want_re, &want_im);
      SplitRadixComplexFft<double> fft(n);
      std::vector<double> x(re), y(im), interleaved(2 * n);
      for (int i = 0; i < n; i++) {
        interleaved[2 * i] = re[i];
        interleaved[2 * i + 1] = im[i];
      }
      fft.Compute(x.data(), y.data(), forward);
      fft.Compute(interleaved.data(), forward);
      for (int k = 0; k < n; k++) {
        EXPECT_NEAR(x[k], want_re[k], 1e-9 * n) << n << " " << forward << " " << k;
        EXPECT_NEAR(y[k], want_im[k], 1e-9 * n) << n << " " << forward << " " << k;
        // Equality is exact because the interleaved overload copies into scratch arrays and runs
        // the same split-array transform.
        EXPECT_EQ(interleaved[2 * k], x[k]);
        EXPECT_EQ(interleaved[2 * k + 1], y[k]);
      }
    }
  }
}

TEST(SplitRadixFftTest, RealTransformLayoutAndValues) {
  for (int n : {4, 8, 512}) {
    std::vector<double> x(n), zeros(n, 0.0), want_re, want_im;
    for (int i = 0; i < n; i++) x[i] = std::sin(0.37 * i * i) * 100 + i;
    NaiveDft(x, zeros, -1, &want_re, &want_im);
    SplitRadixRealFft<float> fft(n);
    std::vector<float> data(x.begin(), x.end());
    fft.Compute(data.data(), true);
    // The tolerance grows with the size and the signal's amplitude of about 100, since the
    // transform runs in float: 0.512 for n = 512.
    double tol = 1e-5 * n * 100;
    EXPECT_NEAR(data[0], want_re[0], tol);
    EXPECT_NEAR(data[1], want_re[n / 2], tol);
    for (int k = 1; k < n / 2; k++) {
      EXPECT_NEAR(data[2 * k], want_re[k], tol) << n << " " << k;
      EXPECT_NEAR(data[2 * k + 1], want_im[k], tol) << n << " " << k;
    }
  }
}

template <typename Real>
void ExpectPowersLikeOneByOne() {
  // Seven frames: whole groups of SIMD lanes and a rest, stride > N.
  const int n = 512, stride = 520, num_frames = 7;
  // With 4 float lanes, seven frames make one group and three single frames; with 2 double lanes,
  // three groups and one single frame.
  std::vector<Real> frames(stride * num_frames), one_by_one;
  for (size_t i = 0; i < frames.size(); i++) frames[i] = std::sin(0.37 * i * i) * 1000;
  one_by_one = frames;
  SplitRadixRealFft<Real> fft(n);
  fft.ComputePowerFrames(num_frames, frames.data(), stride);
  for (int f = 0; f < num_frames; f++) {
    Real *x = &one_by_one[f * stride];
    fft.Compute(x, true);
    ASSERT_EQ(frames[f * stride], x[0] * x[0]);
    ASSERT_EQ(frames[f * stride + n / 2], x[1] * x[1]);
    for (int k = 1; k < n / 2; k++)
      ASSERT_EQ(frames[f * stride + k], x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1])
          << f << " " << k;
  }
}

TEST(SplitRadixFftTest, PowersOfSeveralFramesAtOnceAreTheSquaredTransforms) {
  // A failed ASSERT returns only from the helper, so the double run still takes place.
  ExpectPowersLikeOneByOne<float>();
  ExpectPowersLikeOneByOne<double>();
}

}  // namespace
}  // namespace kaldi
