// Test helpers for code that reports through KALDI_ERR, KALDI_WARN and
// KALDI_LOG.
#ifndef KALDI_BASE_KALDI_ERROR_TEST_UTIL_H_
#define KALDI_BASE_KALDI_ERROR_TEST_UTIL_H_

#include <mutex>
#include <string>

#include "base/kaldi-error.h"

namespace kaldi {

// While alive, every message goes to this object instead of standard error,
// through the log handler; the handler installed before is put back at the
// end. Captures nest: the inner one receives the messages while it is alive.
// Captures must end in the reverse order of their start.
class LogCapture {
 public:
  LogCapture() : previous_capture_(current_), previous_handler_(SetLogHandler(&Collect)) {
    current_ = this;
  }
  ~LogCapture() {
    SetLogHandler(previous_handler_);
    current_ = previous_capture_;
  }
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  // The text of every message received so far, each followed by '\n'.
  std::string Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  static void Collect(const LogMessageEnvelope &, const char *message) {
    std::lock_guard<std::mutex> lock(current_->mutex_);
    current_->text_ += message;
    current_->text_ += '\n';
  }

  static inline LogCapture *current_ = nullptr;
  LogCapture *previous_capture_;
  LogHandler previous_handler_;
  mutable std::mutex mutex_;
  std::string text_;
};

// The message of the KaldiFatalError that f() throws, or "" if it throws
// none. What the error writes is dropped.
template <class F>
std::string ErrorOf(F f) {
  LogCapture dropped;
  try {
    f();
  } catch (const KaldiFatalError &e) {
    return e.KaldiMessage();
  }
  return "";
}

}  // namespace kaldi

#endif  // KALDI_BASE_KALDI_ERROR_TEST_UTIL_H_
