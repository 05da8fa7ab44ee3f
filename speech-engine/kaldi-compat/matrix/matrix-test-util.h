// Helpers shared by the matrix module's tests.
#ifndef KALDI_MATRIX_MATRIX_TEST_UTIL_H_
#define KALDI_MATRIX_MATRIX_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "base/kaldi-error.h"

namespace kaldi {

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Message of the KaldiFatalError that f throws, or "" if none.
template <class F>
std::string ErrorOf(F f) {
  testing::internal::CaptureStderr();
  try {
    f();
  } catch (const KaldiFatalError &e) {
    testing::internal::GetCapturedStderr();
    return e.KaldiMessage();
  }
  testing::internal::GetCapturedStderr();
  return "";
}

}  // namespace kaldi

#endif  // KALDI_MATRIX_MATRIX_TEST_UTIL_H_
