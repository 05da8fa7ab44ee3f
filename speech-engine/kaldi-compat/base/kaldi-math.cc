#include "base/kaldi-math.h"

#include <algorithm>
#include <mutex>

namespace kaldi {

namespace {
std::mutex g_rand_mutex;
}  // namespace

RandomState::RandomState() { seed = static_cast<unsigned>(Rand()) + 27437; }

int Rand(RandomState *state) {
  if (state != nullptr) return rand_r(&state->seed);
  std::lock_guard<std::mutex> lock(g_rand_mutex);
  return std::rand();
}

int32 RandInt(int32 first, int32 last, RandomState *state) {
  KALDI_ASSERT(last >= first);
  int64 range = static_cast<int64>(last) - first + 1;
  return static_cast<int32>(first + Rand(state) % range);
}

namespace {

// The draws' steps, shared by RandGauss and RandGaussFill.
inline float UniformOf(int draw) { return static_cast<float>((draw + 1.0) / (RAND_MAX + 2.0)); }
inline float AngleOf(float u) { return static_cast<float>(2 * M_PI * u); }
inline float GaussOf(float log_u1, float cos_angle) {
  return std::sqrt(-2.0f * log_u1) * cos_angle;
}

}  // namespace

float RandUniform(RandomState *state) { return UniformOf(Rand(state)); }

float RandGauss(RandomState *state) {
  // The first draw feeds the logarithm, the second the cosine; the angle is
  // rounded to float and the whole draw is computed in float.
  float u1 = RandUniform(state);
  float u2 = RandUniform(state);
  return GaussOf(Log(u1), std::cos(AngleOf(u2)));
}

void RandGaussFill(float *out, int32 n, RandomState *state) {
  // In blocks: each step over the whole block, so that the arithmetic
  // between the library calls runs in vectors. The generator's draws are a
  // chain of dependent steps: those of the next block are taken in the loop
  // of this block's library calls, so that the two overlap.
  const int32 kBlock = 64;
  // Per block, each sample's first and second draw.
  int first[2][kBlock], second[2][kBlock];
  float log_u1[kBlock], cos_angle[kBlock];
  int32 m = std::min(kBlock, n);
  for (int32 i = 0; i < m; i++) {
    first[0][i] = Rand(state);
    second[0][i] = Rand(state);
  }
  for (int32 start = 0, block = 0; start < n; start += kBlock, block ^= 1) {
    const int32 next = block ^ 1, next_m = std::max(0, std::min(kBlock, n - start - kBlock));
    for (int32 i = 0; i < m; i++) {
      log_u1[i] = UniformOf(first[block][i]);
      cos_angle[i] = AngleOf(UniformOf(second[block][i]));
    }
    for (int32 i = 0; i < m; i++) {
      if (i < next_m) {
        first[next][i] = Rand(state);
        second[next][i] = Rand(state);
      }
      log_u1[i] = Log(log_u1[i]);
      cos_angle[i] = std::cos(cos_angle[i]);
    }
    for (int32 i = 0; i < m; i++) out[start + i] = GaussOf(log_u1[i], cos_angle[i]);
    m = next_m;
  }
}

bool WithProb(BaseFloat prob, RandomState *state) {
  KALDI_ASSERT(prob >= 0 && prob <= 1.1);
  return RandUniform(state) < prob;
}

int32 RoundUpToNearestPowerOfTwo(int32 n) {
  KALDI_ASSERT(n > 0);
  n--;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n + 1;
}

}  // namespace kaldi
