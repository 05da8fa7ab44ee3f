// Linked into a test program, runs all of its death tests in the threadsafe
// style.
#include <gtest/gtest.h>

namespace {

// BLAS and the thread pools start threads; death tests then re-run the test
// binary instead of forking a threaded process.
class ThreadsafeDeathTests : public testing::Environment {
 public:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

testing::Environment* const kThreadsafeDeathTests =
    testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);

}  // namespace
