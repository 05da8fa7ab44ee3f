// Test helper for code that reports errors through KALDI_ERR.
#ifndef KALDI_BASE_KALDI_ERROR_TEST_UTIL_H_
#define KALDI_BASE_KALDI_ERROR_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <string>

#include "base/kaldi-error.h"

namespace kaldi {

// The message of the KaldiFatalError that f() throws, or "" if it throws
// none. What the error writes to standard error is captured and dropped.
template <class F>
std::string ErrorOf(F f) {
  testing::internal::CaptureStderr();
  std::string message;
  try {
    f();
  } catch (const KaldiFatalError &e) {
    message = e.KaldiMessage();
  }
  testing::internal::GetCapturedStderr();
  return message;
}

}  // namespace kaldi

#endif  // KALDI_BASE_KALDI_ERROR_TEST_UTIL_H_
