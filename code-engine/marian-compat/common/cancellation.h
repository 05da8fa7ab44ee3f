#pragma once

#include <functional>
#include <stdexcept>

namespace marian {

// Polled by long work between its steps: true once its result is no longer
// wanted. An empty one never stops the work. The work may call it from any
// of its threads, at the same time.
typedef std::function<bool()> ShouldStop;

// Thrown by work that ended early because its ShouldStop returned true.
class WorkStopped : public std::runtime_error {
public:
  WorkStopped() : std::runtime_error("the work was stopped before it finished") {}
};

// True when `shouldStop` asks to stop.
inline bool stopRequested(const ShouldStop& shouldStop) { return shouldStop && shouldStop(); }

// Throws WorkStopped when `shouldStop` asks to stop.
inline void stopIfRequested(const ShouldStop& shouldStop) {
  if (stopRequested(shouldStop)) throw WorkStopped();
}

}  // namespace marian
