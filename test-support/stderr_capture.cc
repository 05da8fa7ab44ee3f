/*
 * Points descriptor 2 at a temporary file and keeps a duplicate of the old descriptor to put back
 * at the end. The process-wide depth counter lets a destructor tell whether its capture is the
 * innermost one. Text flushes the streams first, then reads the file from its start.
 */
#include "stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <system_error>

namespace orvane_testing {
namespace {

std::atomic<int> g_depth{0};

// Hands what the C and C++ streams still buffer to descriptor 2.
void FlushStandardError() {
  std::cerr.flush();
  std::clog.flush();
  std::fflush(stderr);
}

std::system_error LastError(const char* call) {
  return std::system_error(errno, std::generic_category(), std::string("StderrCapture: ") + call);
}

}  // namespace

StderrCapture::StderrCapture() : file_(std::tmpfile()) {
  if (file_ == nullptr) throw LastError("tmpfile");
  FlushStandardError();
  // Close-on-exec keeps the duplicate out of programs started during the capture.
  saved_fd_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_fd_ < 0) {
    // The error is built before the cleanup, which could change errno.
    std::system_error error = LastError("dup");
    std::fclose(file_);
    throw error;
  }
  if (dup2(fileno(file_), STDERR_FILENO) < 0) {
    std::system_error error = LastError("dup2");
    close(saved_fd_);
    std::fclose(file_);
    throw error;
  }
  depth_ = ++g_depth;
}

StderrCapture::~StderrCapture() {
  FlushStandardError();
  if (g_depth.load() != depth_) {
    static const char kMessage[] =
        "StderrCapture: captures must end in the reverse order of their start\n";
    // Descriptor 2 still leads to a capture file here, so the message goes to the saved one.
    [[maybe_unused]] ssize_t written = write(saved_fd_, kMessage, sizeof kMessage - 1);
    std::abort();
  }
  if (dup2(saved_fd_, STDERR_FILENO) < 0) std::abort();
  --g_depth;
  close(saved_fd_);
  std::fclose(file_);
}

std::string StderrCapture::Text() const {
  FlushStandardError();
  std::string text;
  char buffer[4096];
  for (;;) {
    // Descriptor 2 shares its file offset with file_; pread leaves that offset alone, so later
    // writes still append.
    ssize_t count = pread(fileno(file_), buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw LastError("pread");
    if (count == 0) return text;
    text.append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace orvane_testing
