// Capture of everything the process writes to standard error, for tests that
// silence log lines or check their text.
#ifndef TEST_SUPPORT_STDERR_CAPTURE_H_
#define TEST_SUPPORT_STDERR_CAPTURE_H_

#include <cstdio>
#include <string>

namespace orvane_testing {

// While alive, file descriptor 2 refers to a temporary file, so every write to
// standard error lands there: std::cerr, C stdio, plain write(2), from any
// thread, and from child processes started meanwhile. Construction flushes
// the streams and starts the capture; destruction flushes them again, puts
// back the descriptor that was there before and drops the text.
//
// Captures nest: an inner capture receives the writes made while it is alive
// and then hands the descriptor back to the outer one. They must end in the
// reverse order of their start; ending them otherwise aborts the process.
class StderrCapture {
 public:
  // Throws std::system_error when the descriptor cannot be redirected.
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Everything written to standard error since construction (while no inner
  // capture was alive).
  std::string Text() const;

 private:
  std::FILE* file_;    // receives the writes
  int saved_fd_ = -1;  // a duplicate of descriptor 2 as it was before
  int depth_ = 0;      // 1 for an outermost capture, 2 inside it, ...
};

}  // namespace orvane_testing

#endif  // TEST_SUPPORT_STDERR_CAPTURE_H_
