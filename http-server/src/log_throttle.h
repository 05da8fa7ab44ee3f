#ifndef HTTP_SERVER_LOG_THROTTLE_H_
#define HTTP_SERVER_LOG_THROTTLE_H_

#include <chrono>
#include <optional>

namespace http_server {

// Lets a message that may repeat quickly through at most once per interval.
// Not thread-safe.
class LogThrottle {
 public:
  explicit LogThrottle(std::chrono::steady_clock::duration interval) : interval_(interval) {}

  // True when no call returned true during the last interval.
  bool Allow() {
    const auto now = std::chrono::steady_clock::now();
    if (last_ && now - *last_ < interval_) return false;
    last_ = now;
    return true;
  }

 private:
  const std::chrono::steady_clock::duration interval_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace http_server

#endif  // HTTP_SERVER_LOG_THROTTLE_H_
