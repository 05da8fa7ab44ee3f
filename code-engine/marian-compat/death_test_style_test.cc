#include <gtest/gtest.h>

// BLAS and the thread pools start threads; death tests then re-run the test
// binary instead of forking a threaded process.
static const bool kThreadsafeDeathTests = [] {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return true;
}();
