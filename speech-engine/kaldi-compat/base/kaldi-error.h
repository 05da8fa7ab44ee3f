// Error, warning and log reporting. KALDI_ERR writes one error line naming
// the reporting function to standard error and throws KaldiFatalError;
// KALDI_ASSERT is for programming errors and aborts the process.
#ifndef KALDI_BASE_KALDI_ERROR_H_
#define KALDI_BASE_KALDI_ERROR_H_

#include <sstream>
#include <stdexcept>
#include <string>

#include "base/kaldi-types.h"

namespace kaldi {

// Verbosity for KALDI_VLOG; messages with a level above it are dropped.
extern int32 g_kaldi_verbose_level;
// Program name shown in every message header (empty by default).
extern const char *g_program_name;

inline int32 GetVerboseLevel() { return g_kaldi_verbose_level; }
inline void SetVerboseLevel(int32 level) { g_kaldi_verbose_level = level; }
// Sets the name shown in message headers; the string must outlive its use.
void SetProgramName(const char *name);

// Thrown by KALDI_ERR after the error line has been written. what() is
// "kaldi::KaldiFatalError"; KaldiMessage() holds the message text.
class KaldiFatalError : public std::runtime_error {
 public:
  explicit KaldiFatalError(const std::string &message)
      : std::runtime_error("kaldi::KaldiFatalError"), message_(message) {}
  const char *KaldiMessage() const { return message_.c_str(); }

 private:
  std::string message_;
};

// Where and how severe a message is.
struct LogMessageEnvelope {
  enum Severity {
    kAssertFailed = -3,
    kError = -2,
    kWarning = -1,
    kInfo = 0,
  };
  // kAssertFailed, kError, kWarning, kInfo, or a positive verbose level.
  int severity;
  const char *func;
  const char *file;
  int32 line;
};

// Receives every message instead of standard error when installed.
typedef void (*LogHandler)(const LogMessageEnvelope &envelope, const char *message);
// Installs a handler (nullptr restores standard error); returns the old one.
LogHandler SetLogHandler(LogHandler handler);

// Collects one message through operator<< and emits it when destroyed.
class MessageLogger {
 public:
  MessageLogger(LogMessageEnvelope::Severity severity, const char *func, const char *file,
                int32 line);
  ~MessageLogger() noexcept(false);

  template <typename T>
  MessageLogger &operator<<(const T &value) {
    stream_ << value;
    return *this;
  }

  // Assigning a logger to this emits the message, then throws (errors) or
  // aborts (assertion failures). Used by KALDI_ERR.
  struct LogAndThrow {
    [[noreturn]] void operator=(const MessageLogger &logger);
  };

 private:
  void Emit() const;

  LogMessageEnvelope envelope_;
  std::ostringstream stream_;
};

// Writes the assertion failure and aborts.
[[noreturn]] void KaldiAssertFailure_(const char *func, const char *file, int32 line,
                                      const char *cond_str);

}  // namespace kaldi

#define KALDI_ERR                         \
  ::kaldi::MessageLogger::LogAndThrow() = \
      ::kaldi::MessageLogger(::kaldi::LogMessageEnvelope::kError, __func__, __FILE__, __LINE__)
#define KALDI_WARN \
  ::kaldi::MessageLogger(::kaldi::LogMessageEnvelope::kWarning, __func__, __FILE__, __LINE__)
#define KALDI_LOG \
  ::kaldi::MessageLogger(::kaldi::LogMessageEnvelope::kInfo, __func__, __FILE__, __LINE__)
#define KALDI_VLOG(v)                                                                     \
  if ((v) <= ::kaldi::GetVerboseLevel())                                                  \
  ::kaldi::MessageLogger(static_cast<::kaldi::LogMessageEnvelope::Severity>(v), __func__, \
                         __FILE__, __LINE__)

#define KALDI_ASSERT(cond)                                                          \
  do {                                                                              \
    if (!(cond)) ::kaldi::KaldiAssertFailure_(__func__, __FILE__, __LINE__, #cond); \
  } while (0)

#ifdef KALDI_PARANOID
#define KALDI_PARANOID_ASSERT(cond) KALDI_ASSERT(cond)
#else
#define KALDI_PARANOID_ASSERT(cond) \
  do {                              \
  } while (0)
#endif

#define KALDI_COMPILE_TIME_ASSERT(b) static_assert((b), "compile-time assertion failed")

#endif  // KALDI_BASE_KALDI_ERROR_H_
