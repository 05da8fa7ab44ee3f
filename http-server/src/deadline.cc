/*
 * Numbers each arming, so that a timer callback overtaken by a later Arm() or Disarm() can tell
 * and do nothing.
 */
#include "deadline.h"

#include <utility>

#include <boost/system/error_code.hpp>

namespace http_server {

void Deadline::Arm(std::chrono::steady_clock::duration delay, std::function<void()> action) {
  const std::uint64_t generation = ++generation_;
  timer_.expires_after(delay);
  timer_.async_wait(
      [this, generation, action = std::move(action)](const boost::system::error_code& error) {
        // Cancelling cannot recall a completion already queued without an error: armed as 1, then
        // disarmed, it finds 2 here.
        if (!error && generation == generation_) action();
      });
}

void Deadline::Disarm() {
  ++generation_;
  timer_.cancel();
}

}  // namespace http_server
