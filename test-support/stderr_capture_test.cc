/*
 * Checks that a capture gathers stream, stdio and raw writes in order, that nested captures keep
 * their texts apart and restore the descriptor, and that ending them out of order aborts.
 */
#include "stderr_capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

namespace orvane_testing {
namespace {

// The file that descriptor 2 refers to.
std::pair<dev_t, ino_t> StandardErrorFile() {
  // Device and inode together identify a file, so equal pairs mean the same target even through a
  // duplicated descriptor.
  struct stat status {};
  EXPECT_EQ(fstat(STDERR_FILENO, &status), 0);
  return {status.st_dev, status.st_ino};
}

TEST(StderrCaptureTest, CapturesEverySinkInOrderFromAnyThread) {
  StderrCapture capture;
  EXPECT_EQ(capture.Text(), "");
  std::cerr << "stream " << 1 << "\n";
  std::fprintf(stderr, "stdio %d\n", 2);
  EXPECT_EQ(capture.Text(), "stream 1\nstdio 2\n");
  std::thread([] {
    std::clog << "thread 3" << std::endl;
    // ASSERT_EQ can be used here because the lambda returns void.
    ASSERT_EQ(write(STDERR_FILENO, "raw 4\n", 6), 6);
  }).join();
  EXPECT_EQ(capture.Text(), "stream 1\nstdio 2\nthread 3\nraw 4\n");
}

TEST(StderrCaptureTest, NestedCapturesTakeTheirWritesAndRestoreTheDescriptor) {
  const std::pair<dev_t, ino_t> before = StandardErrorFile();
  {
    StderrCapture outer;
    std::cerr << "outer before\n";
    {
      StderrCapture inner;
      std::fprintf(stderr, "inner\n");
      EXPECT_EQ(inner.Text(), "inner\n");
    }
    std::cerr << "outer after\n";
    EXPECT_EQ(outer.Text(), "outer before\nouter after\n");
  }
  EXPECT_EQ(StandardErrorFile(), before);
}

TEST(StderrCaptureDeathTest, EndingOutOfOrderAborts) {
  // The statement runs in a child process, so the abort spares the test itself. Resetting outer
  // finds depth 2 where it holds 1, and its saved descriptor is the child's original standard
  // error, where the message is matched.
  EXPECT_DEATH(
      {
        std::optional<StderrCapture> outer(std::in_place);
        StderrCapture inner;
        outer.reset();
      },
      "captures must end in the reverse order of their start");
}

}  // namespace
}  // namespace orvane_testing
