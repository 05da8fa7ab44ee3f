#ifndef CODE_ENGINE_TESTS_SUPPORT_STOP_AFTER_POLLS_H_
#define CODE_ENGINE_TESTS_SUPPORT_STOP_AFTER_POLLS_H_

#include <atomic>
#include <limits>

#include "common/cancellation.h"

namespace code_engine_testing {

// A stop request that turns true on poll number `stop_at` (counting from 1)
// and counts the polls; never by default. Safe from any thread.
class StopAfterPolls {
 public:
  explicit StopAfterPolls(int stop_at = std::numeric_limits<int>::max()) : stop_at_(stop_at) {}

  // REQUIRES: this object outlives the predicate's use.
  marian::ShouldStop Predicate() {
    return [this] { return ++polls_ >= stop_at_; };
  }
  int polls() const { return polls_; }

 private:
  int stop_at_;
  std::atomic<int> polls_{0};
};

}  // namespace code_engine_testing

#endif  // CODE_ENGINE_TESTS_SUPPORT_STOP_AFTER_POLLS_H_
