#include "base/kaldi-math.h"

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

float RandUniform(RandomState *state) {
  return static_cast<float>((Rand(state) + 1.0) / (RAND_MAX + 2.0));
}

float RandGauss(RandomState *state) {
  // The first draw feeds the logarithm, the second the cosine; the angle is
  // rounded to float and the whole draw is computed in float.
  float u1 = RandUniform(state);
  float u2 = RandUniform(state);
  return std::sqrt(-2.0f * Log(u1)) * std::cos(static_cast<float>(2 * M_PI * u2));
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
