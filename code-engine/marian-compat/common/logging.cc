/*
 * Keeps named loggers in a process-wide registry and prints their messages to standard error
 * through a small pattern expander. One mutex guards the registry and each logger has its own for
 * its pattern, level and output. Fatal errors go through the same loggers before the process
 * aborts.
 */
#include "common/logging.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>

namespace marian {
namespace {

std::mutex registryMutex;
// Built on first use, so logging also works during static initialisation. Callers must hold
// registryMutex.
std::map<std::string, std::shared_ptr<Logger>>& registry() {
  static std::map<std::string, std::shared_ptr<Logger>> loggers;
  return loggers;
}

// The message is appended without being scanned, so a "%" inside it stays as it is. Unknown codes
// and a lone "%" at the end of the pattern are copied through.
std::string expandPattern(const std::string& pattern, const std::string& message) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    char code = pattern[++i];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    switch (code) {
      case 'v': out += message; break;
      case 'Y':
        std::strftime(buffer, sizeof buffer, "%Y", &local);
        out += buffer;
        break;
      case 'm':
        std::strftime(buffer, sizeof buffer, "%m", &local);
        out += buffer;
        break;
      case 'd':
        std::strftime(buffer, sizeof buffer, "%d", &local);
        out += buffer;
        break;
      case 'T':
        std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
        out += buffer;
        break;
      case '%': out += '%'; break;
      default: out += '%'; out += code;
    }
  }
  return out;
}

std::string callStack() {
  void* frames[64];
  int count = backtrace(frames, 64);
  std::string out = "\n[CALL STACK]\n";
  char** names = backtrace_symbols(frames, count);
  // Frame 0 is this function itself and is skipped.
  for (int i = 1; i < count; ++i) {
    out += names ? names[i] : "??";
    out += '\n';
  }
  // backtrace_symbols allocates the array and its strings as one block, so a single free releases
  // everything; free accepts null if it failed.
  std::free(names);
  return out;
}

}  // namespace

Logger::Logger(std::string name, std::string pattern, LogLevel level)
    : name_(std::move(name)), pattern_(std::move(pattern)), level_(level) {}

void Logger::setPattern(const std::string& pattern) {
  std::lock_guard<std::mutex> lock(mutex_);
  pattern_ = pattern;
}

void Logger::setLevel(LogLevel level) {
  std::lock_guard<std::mutex> lock(mutex_);
  level_ = level;
}

void Logger::log(LogLevel level, const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The separate test for off is needed because a message logged at level off would pass the
  // comparison.
  if (level < level_ || level_ == LogLevel::off) return;
  std::cerr << expandPattern(pattern_, message) << std::endl;
}

namespace logging {

std::shared_ptr<Logger> get(const std::string& name) {
  std::lock_guard<std::mutex> lock(registryMutex);
  auto found = registry().find(name);
  return found == registry().end() ? nullptr : found->second;
}

std::shared_ptr<Logger> createStderrLogger(const std::string& name, const std::string& pattern,
                                           LogLevel level) {
  auto logger = std::make_shared<Logger>(name, pattern, level);
  std::lock_guard<std::mutex> lock(registryMutex);
  // Code that still holds a replaced logger can go on using it through its shared pointer.
  registry()[name] = logger;
  return logger;
}

void drop(const std::string& name) {
  std::lock_guard<std::mutex> lock(registryMutex);
  registry().erase(name);
}

void abortWith(const std::string& message, const char* function, const char* file, int line) {
  // get() has released the registry lock by the time createStderrLogger takes it; the mutex is not
  // recursive, so nesting them would deadlock.
  auto logger = get("general");
  if (!logger) logger = createStderrLogger("general", "[%Y-%m-%d %T] %v");
  logger->setPattern("[%Y-%m-%d %T] Error: %v");
  logger->log(LogLevel::critical, message);
  logger->log(LogLevel::critical, format("Aborted from {} in {}:{}", function, file, line));
  // The stack spans several lines and is printed without the prefix. The pattern isn't restored,
  // since the process ends here.
  logger->setPattern("%v");
  logger->log(LogLevel::critical, callStack());
  std::abort();
}

}  // namespace logging
}  // namespace marian
