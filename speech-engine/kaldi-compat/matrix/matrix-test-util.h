// Helpers shared by the matrix module's tests.
#ifndef KALDI_MATRIX_MATRIX_TEST_UTIL_H_
#define KALDI_MATRIX_MATRIX_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "base/kaldi-error-test-util.h"
#include "base/kaldi-error.h"

namespace kaldi {

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace kaldi

#endif  // KALDI_MATRIX_MATRIX_TEST_UTIL_H_
