/*
 * Tests that destroying a pool runs all queued tasks first, and that an exception escaping a task
 * ends the process.
 */
#include "common/threadpool.h"

#include <atomic>

#include <gtest/gtest.h>

namespace marian {
namespace {

TEST(ThreadPoolTest, DestructionFinishesEveryQueuedTask) {
  std::atomic<int> done{0};
  std::vector<std::future<int>> results;
  {
    ThreadPool pool(2, 2);
    for (int i = 0; i < 20; ++i)
      results.push_back(pool.enqueue(
          [&done](int x) {
            ++done;
            return x * x;
          },
          i));
  }
  // The pool's destructor has joined its workers by now, and the futures stay usable after it.
  EXPECT_EQ(done, 20);
  EXPECT_EQ(results[7].get(), 49);
}

TEST(ThreadPoolDeathTest, ExceptionInTaskAborts) {
  EXPECT_DEATH(
      {
        ThreadPool pool(1);
        pool.enqueue([] { throw std::runtime_error("boom"); });
      },
      "Caught std::exception in sub-thread: boom");
}

}  // namespace
}  // namespace marian
