/*
 * Builds the complete line from local time, level and message first, then writes and flushes it
 * under a mutex, so the lock is held only for the output.
 */
#include "logger.h"

#include <ctime>
#include <iostream>

namespace http_server {
namespace {

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug: return "DEBUG";
    case LogLevel::kInfo: return "INFO";
    case LogLevel::kWarning: return "WARNING";
    case LogLevel::kError: return "ERROR";
    case LogLevel::kCritical: return "CRITICAL";
  }
  return "?";
}

}  // namespace

void Logger::Log(LogLevel level, const std::string& message) {
  if (!Enabled(level)) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills the caller's own structure, unlike localtime, whose shared result other threads could
  // overwrite.
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(stamp) + " " + LevelName(level) + " " + message + "\n";
  std::lock_guard<std::mutex> lock(write_mutex_);
  std::cerr << line << std::flush;
}

}  // namespace http_server
