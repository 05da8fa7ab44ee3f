#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "common/io_item.h"
#include "common/types.h"
#include "tensors/matrix.h"

namespace marian {

// Per-device computation settings.
class Backend {
public:
  explicit Backend(DeviceId deviceId) : deviceId_(deviceId) {}
  DeviceId getDeviceId() const { return deviceId_; }
  // Clips both inputs of every matrix product to [-clip, clip] (0 = off).
  void setClip(float clip) { clip_ = clip; }
  float getClip() const { return clip_; }
  // Integer matrix products are not available; true throws marian::InputError.
  void setOptimized(bool optimize);
  bool isOptimized() const { return false; }

private:
  DeviceId deviceId_;
  float clip_{0.f};
};

// A CPU inference graph: the parameters of the models loaded into it (its
// own or, after shareParametersOf(), another graph's), the device it is
// bound to, and the computations queued by model builders, which forward()
// runs. One graph serves one worker at a time; graphs sharing parameters
// may run concurrently, as none writes them.
class ExpressionGraph {
public:
  explicit ExpressionGraph(bool inference = false) : inference_(inference) {}
  ExpressionGraph(const ExpressionGraph&) = delete;
  ExpressionGraph& operator=(const ExpressionGraph&) = delete;

  // Binds the graph to a device; throws marian::InputError for GPU devices
  // (CPU-only build).
  void setDevice(DeviceId deviceId = {0, DeviceType::cpu});
  DeviceId getDeviceId() const { return backend_->getDeviceId(); }
  Ptr<Backend> getBackend() { return backend_; }

  // Parameter element type; only float32 is computed here, other valid
  // names throw marian::InputError with a clear message.
  void setDefaultElementType(Type type);
  Type getDefaultElementType() const { return parameterType_; }

  // Memory reservation hint in MB; allocation here is on demand.
  void reserveWorkspaceMB(size_t megabytes) { workspaceMB_ = megabytes; }
  size_t getWorkspaceMB() const { return workspaceMB_; }
  bool isInference() const { return inference_; }

  // Adds each non-"special:" item as parameter `prefix` + name, read from
  // `fileName`, freeing each item's bytes once copied. Items that are not
  // float32 ("<f4") matrices throw marian::InputError naming the item and the
  // file. REQUIRES: no other graph shares this graph's parameters.
  void loadParameters(std::vector<io::Item> items, const std::string& prefix,
                      const std::string& fileName);
  bool hasParameter(const std::string& name) const { return parameters_->values.count(name) != 0; }
  // The parameter `name`, which must have shape [rows, cols]; throws
  // marian::InputError naming it, both shapes and its file when it is
  // missing or its shape differs.
  const Matrix& param(const std::string& name, int rows, int cols) const;
  // Frees parameter `name` (nothing when it is missing), for a model that
  // keeps its own copy; later lookups of it throw as for a missing one.
  // REQUIRES: no other graph shares this graph's parameters.
  void dropParameter(const std::string& name);
  // Makes this graph read the parameters of `other` from then on: the same
  // storage, not a copy; the parameters this graph held are released.
  void shareParametersOf(const ExpressionGraph& other) { parameters_ = other.parameters_; }

  // Queues a computation for the next forward().
  void enqueue(std::function<void()> computation) { pending_.push_back(std::move(computation)); }
  // Runs the queued computations in order.
  void forward();
  // Drops queued computations; parameters stay.
  void clear() { pending_.clear(); }

private:
  bool inference_;
  Ptr<Backend> backend_{New<Backend>(DeviceId{0, DeviceType::cpu})};
  Type parameterType_{Type::float32};
  size_t workspaceMB_{0};
  // The file the parameters of a name prefix were loaded from, for errors.
  std::string fileOf(const std::string& name) const;

  struct Parameters {
    std::map<std::string, Matrix> values;
    std::map<std::string, std::string> fileOfPrefix;
  };
  // Changes the parameters; aborts when another graph shares them.
  Parameters& ownParameters();

  Ptr<Parameters> parameters_{New<Parameters>()};
  std::vector<std::function<void()>> pending_;
};

}  // namespace marian
