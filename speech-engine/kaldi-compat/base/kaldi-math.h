// Numeric constants and helpers: log-domain addition, random numbers,
// approximate comparison.
#ifndef KALDI_BASE_KALDI_MATH_H_
#define KALDI_BASE_KALDI_MATH_H_

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/kaldi-error.h"
#include "base/kaldi-types.h"

#ifndef M_PI
#define M_PI 3.1415926535897932384626433832795
#endif
#ifndef M_SQRT2
#define M_SQRT2 1.4142135623730950488016887
#endif
#ifndef M_2PI
#define M_2PI 6.283185307179586476925286766559005
#endif
#ifndef M_SQRT1_2
#define M_SQRT1_2 0.7071067811865475244008443621048490
#endif
#ifndef M_LOG_2PI
#define M_LOG_2PI 1.8378770664093454835606594728112
#endif
#ifndef M_LN2
#define M_LN2 0.693147180559945309417232121458
#endif
#ifndef M_LN10
#define M_LN10 2.302585092994045684017991454684
#endif

#define KALDI_ISNAN std::isnan
#define KALDI_ISINF std::isinf
#define KALDI_ISFINITE(x) std::isfinite(x)

namespace kaldi {

// Smallest log difference at which adding the smaller term still matters.
const float kMinLogDiffFloat = std::log(1.19209290e-7f);
// About -36.04, the log of the double epsilon; the float limit is about -15.94.
const double kMinLogDiffDouble = std::log(2.2204460492503131e-16);

// The log of zero. LogAdd treats it as neutral: adding it to x gives x back.
const float kLogZeroFloat = -std::numeric_limits<float>::infinity();
const double kLogZeroDouble = -std::numeric_limits<double>::infinity();
const BaseFloat kLogZeroBaseFloat = -std::numeric_limits<BaseFloat>::infinity();

inline double Exp(double x) { return std::exp(x); }
inline float Exp(float x) { return std::exp(x); }
inline double Log(double x) { return std::log(x); }
inline float Log(float x) { return std::log(x); }
inline double Log1p(double x) { return std::log1p(x); }
inline float Log1p(float x) { return std::log1p(x); }

// log(exp(x) + exp(y)) without overflow.
inline double LogAdd(double x, double y) {
  double diff;
  if (x < y) {
    diff = x - y;
    x = y;
  } else {
    diff = y - x;
  }
  // With x the larger term, log 2 and log 3 give log 3 + log(1 + 2/3) = log 5. If both inputs are
  // minus infinity, diff is NaN, the test fails and x, still minus infinity, is returned.
  if (diff >= kMinLogDiffDouble) return x + Log1p(Exp(diff));
  return x;
}

inline float LogAdd(float x, float y) {
  float diff;
  if (x < y) {
    diff = x - y;
    x = y;
  } else {
    diff = y - x;
  }
  if (diff >= kMinLogDiffFloat) return x + Log1p(Exp(diff));
  return x;
}

// log(exp(x) - exp(y)); requires x >= y.
inline double LogSub(double x, double y) {
  if (y >= x) {
    // Equal inputs return here, which also keeps two minus infinities from producing a NaN
    // difference below.
    if (y == x) return kLogZeroDouble;
    KALDI_ERR << "Cannot subtract a larger from a smaller number.";
  }
  double diff = y - x;
  // For log 5 and log 3 this is log 5 + log(1 - 0.6) = log 2. A y of minus infinity makes
  // Exp(diff) zero and leaves x unchanged.
  return x + Log(1.0 - Exp(diff));
}

inline float LogSub(float x, float y) {
  if (y >= x) {
    if (y == x) return kLogZeroFloat;
    KALDI_ERR << "Cannot subtract a larger from a smaller number.";
  }
  float diff = y - x;
  return x + Log(1.0f - Exp(diff));
}

// Thread-safe seed for the random helpers below; nullptr uses a shared state.
struct RandomState {
  // Draws the seed from the shared generator, taking its lock for that one call.
  RandomState();
  // Advanced in place by rand_r without a lock, so threads must not share one state.
  unsigned seed;
};

// Uniform integer in [first, last].
int32 RandInt(int32 first, int32 last, RandomState *state = nullptr);
// Uniform in (0, 1).
float RandUniform(RandomState *state = nullptr);
// Standard normal (Box-Muller).
float RandGauss(RandomState *state = nullptr);
// Sets out[0, n) to n consecutive draws of RandGauss(state), bit for bit,
// computing them together.
void RandGaussFill(float *out, int32 n, RandomState *state = nullptr);
// True with probability prob.
bool WithProb(BaseFloat prob, RandomState *state = nullptr);
int Rand(RandomState *state = nullptr);

// The tolerance scales with the sum of both magnitudes: 100 and 100.1 differ by 0.1, within the
// default limit of about 0.2. Zero against a nonzero value fails for tolerances below 1.
inline bool ApproxEqual(float a, float b, float relative_tolerance = 0.001f) {
  if (a == b) return true;
  float diff = std::abs(a - b);
  // Equal infinities have already passed above. Without this test, an infinity and a finite number
  // would match, because the limit would be infinite too.
  if (diff == std::numeric_limits<float>::infinity() || diff != diff) return false;
  return diff <= relative_tolerance * (std::abs(a) + std::abs(b));
}

inline bool ApproxEqual(double a, double b, double relative_tolerance = 0.001) {
  if (a == b) return true;
  double diff = std::abs(a - b);
  if (diff == std::numeric_limits<double>::infinity() || diff != diff) return false;
  return diff <= relative_tolerance * (std::abs(a) + std::abs(b));
}

inline void AssertEqual(float a, float b, float relative_tolerance = 0.001f) {
  KALDI_ASSERT(ApproxEqual(a, b, relative_tolerance));
}

// Smallest power of two >= n; requires n > 0.
int32 RoundUpToNearestPowerOfTwo(int32 n);

// Rounds a / b towards minus infinity; requires b != 0.
inline int32 DivideRoundingDown(int32 a, int32 b) {
  KALDI_ASSERT(b != 0);
  if (a * b >= 0) return a / b;
  // C++ division truncates towards zero, so the numerator is first moved away from zero: -7 / 2
  // becomes -8 / 2 = -4, while the exact -6 / 2 becomes -7 / 2 = -3.
  if (a < 0) return (a - b + 1) / b;
  return (a - b - 1) / b;
}

// Euclid's algorithm, reducing m and n in turn; the result is made positive for negative inputs.
// If one argument is zero, the absolute value of the other is returned.
template <class I>
I Gcd(I m, I n) {
  if (m == 0 || n == 0) {
    if (m == 0 && n == 0) KALDI_ERR << "Undefined GCD since m = 0, n = 0.";
    return (m == 0 ? (n > 0 ? n : -n) : (m > 0 ? m : -m));
  }
  while (true) {
    m %= n;
    if (m == 0) return (n > 0 ? n : -n);
    n %= m;
    if (n == 0) return (m > 0 ? m : -m);
  }
}

template <class I>
I Lcm(I m, I n) {
  KALDI_ASSERT(m > 0 && n > 0);
  I gcd = Gcd(m, n);
  // Dividing first avoids forming the larger product m * n: for 4 and 6 this is 2 * 2 * 3 = 12,
  // not 24 / 2.
  return gcd * (m / gcd) * (n / gcd);
}

}  // namespace kaldi

#endif  // KALDI_BASE_KALDI_MATH_H_
