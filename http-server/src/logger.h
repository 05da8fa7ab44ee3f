#ifndef HTTP_SERVER_LOGGER_H_
#define HTTP_SERVER_LOGGER_H_

#include <atomic>
#include <mutex>
#include <string>

#include "http_server/log_level.h"

namespace http_server {

// Writes the server's messages at or above a threshold to standard error, one
// whole line per message even when several threads log at once.
class Logger {
 public:
  explicit Logger(LogLevel threshold) : threshold_(threshold) {}

  void SetThreshold(LogLevel threshold) { threshold_ = threshold; }
  bool Enabled(LogLevel level) const { return level >= threshold_.load(); }

  // Writes "<date> <time> <LEVEL> <message>" when `level` is enabled.
  void Log(LogLevel level, const std::string& message);

 private:
  std::atomic<LogLevel> threshold_;
  std::mutex write_mutex_;
};

}  // namespace http_server

#endif  // HTTP_SERVER_LOGGER_H_
