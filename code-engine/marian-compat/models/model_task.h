#pragma once

#include <string>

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

}  // namespace marian
