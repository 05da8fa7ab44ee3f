#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "common/format.h"

namespace marian {

enum class LogLevel { trace = 0, debug, info, warn, err, critical, off };

// A named logger writing lines to standard error. The pattern holds "%v" for
// the message and may hold "%Y-%m-%d %T" for the local date and time.
class Logger {
public:
  Logger(std::string name, std::string pattern, LogLevel level = LogLevel::info);

  const std::string& name() const { return name_; }
  void setPattern(const std::string& pattern);
  void setLevel(LogLevel level);
  // Writes one line made from the pattern if `level` reaches the logger's level.
  void log(LogLevel level, const std::string& message);

private:
  std::string name_;
  std::string pattern_;
  LogLevel level_;
  std::mutex mutex_;
};

// A failure caused by an input that the caller supplied (a model file, a
// vocabulary, an option value) rather than by the program: thrown so that the
// caller can refuse that input.
class InputError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace logging {

// The registered logger of that name, or null when none was created.
std::shared_ptr<Logger> get(const std::string& name);
// Creates and registers a standard-error logger, replacing one of that name.
std::shared_ptr<Logger> createStderrLogger(const std::string& name, const std::string& pattern,
                                           LogLevel level = LogLevel::info);
// Removes a registered logger (no effect when absent).
void drop(const std::string& name);

// Logs the message and where it came from on the "general" logger (created
// if absent), then the call stack, and ends the process with SIGABRT.
[[noreturn]] void abortWith(const std::string& message, const char* function, const char* file,
                            int line);

}  // namespace logging
}  // namespace marian

// Logs a formatted message on the "general" logger if that logger exists.
#define LOG(level, ...)                                                                      \
  do {                                                                                       \
    if (auto marianLogger_ = ::marian::logging::get("general"))                              \
      marianLogger_->log(::marian::LogLevel::level, ::marian::logging::format(__VA_ARGS__)); \
  } while (0)

#define ABORT(...)                                                                          \
  ::marian::logging::abortWith(::marian::logging::format(__VA_ARGS__), __PRETTY_FUNCTION__, \
                               __FILE__, __LINE__)

#define ABORT_IF(condition, ...)       \
  do {                                 \
    if (condition) ABORT(__VA_ARGS__); \
  } while (0)

// Throws marian::InputError with the formatted message.
#define INPUT_ERROR(...) throw ::marian::InputError(::marian::logging::format(__VA_ARGS__))

#define INPUT_ERROR_IF(condition, ...)       \
  do {                                       \
    if (condition) INPUT_ERROR(__VA_ARGS__); \
  } while (0)
