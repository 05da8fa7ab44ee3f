#pragma once

#include <string>

#include "common/cancellation.h"

namespace marian {

// A batch tool's main task.
struct ModelTask {
  virtual ~ModelTask() {}
  virtual void run() = 0;
};

// A text-to-text service over loaded models.
struct ModelServiceTask {
  virtual ~ModelServiceTask() {}
  virtual std::string run(const std::string& input) = 0;
};

// A text-to-text service whose work can be stopped part-way.
struct StoppableServiceTask : public ModelServiceTask {
  // As run(input), polling `shouldStop` between the steps of the work; once
  // it returns true, throws WorkStopped. A stopped call leaves the service
  // ready for the next one.
  virtual std::string run(const std::string& input, const ShouldStop& shouldStop) = 0;
  std::string run(const std::string& input) override { return run(input, ShouldStop()); }
};

}  // namespace marian
