#ifndef HTTP_SERVER_DEADLINE_H_
#define HTTP_SERVER_DEADLINE_H_

#include <chrono>
#include <cstdint>
#include <functional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

namespace http_server {

// A timer that runs an action on its strand when it expires, unless it was
// armed again or disarmed first; an expiry that raced with either is ignored.
// Used from its strand only.
class Deadline {
 public:
  explicit Deadline(const boost::asio::any_io_executor& strand) : timer_(strand) {}

  // Runs `action` after `delay` unless Arm() or Disarm() comes first. The
  // action keeps alive what it uses (the Deadline's owner included).
  void Arm(std::chrono::steady_clock::duration delay, std::function<void()> action);
  void Disarm();

 private:
  boost::asio::steady_timer timer_;
  std::uint64_t generation_ = 0;  // counts arms and disarms
};

}  // namespace http_server

#endif  // HTTP_SERVER_DEADLINE_H_
