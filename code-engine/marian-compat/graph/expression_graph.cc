/*
 * Holds the parameters, device settings and queued work of a CPU inference graph. Loading copies
 * items into named matrices, which param() hands out by reference after checking their shape, and
 * forward() runs what model builders have queued. Parameter storage may be shared between graphs,
 * so the methods that change it go through ownParameters(), which refuses once it is shared.
 */
#include "graph/expression_graph.h"

#include <cstring>

#include "common/logging.h"
#include "tensors/cpu/ops.h"

namespace marian {
namespace {

std::string shapeText(int rows, int cols) {
  // The cast comes before the product so that large shapes do not overflow int: 50000 x 50000 is
  // 2.5 billion elements.
  return "shape=" + std::to_string(rows) + "x" + std::to_string(cols) +
         " size=" + std::to_string((size_t)rows * cols);
}

}  // namespace

void Backend::setOptimized(bool optimize) {
  INPUT_ERROR_IF(optimize,
                 "Option 'optimize' (16-bit integer products) is not supported; set it to false");
}

void ExpressionGraph::setDevice(DeviceId deviceId) {
  INPUT_ERROR_IF(deviceId.type == DeviceType::gpu,
                 "GPU device {} requested, but this build computes on CPU only; set cpu-threads",
                 deviceId.no);
  // This replaces the whole backend, so a clip value set earlier is lost and pointers from
  // getBackend() still refer to the old one. Call setDevice() before setClip().
  backend_ = New<Backend>(deviceId);
  cpu::useSingleThreadedBlas();
}

void ExpressionGraph::setDefaultElementType(Type type) {
  INPUT_ERROR_IF(type != Type::float32, "Precision {} is not supported on CPU; use float32",
                 typeToString(type));
  parameterType_ = type;
}

ExpressionGraph::Parameters& ExpressionGraph::ownParameters() {
  // A count above one means another graph reads the same storage, possibly from another thread, so
  // changing it would race with those reads.
  ABORT_IF(parameters_.use_count() > 1, "Parameters shared with another graph cannot change");
  return *parameters_;
}

void ExpressionGraph::dropParameter(const std::string& name) { ownParameters().values.erase(name); }

void ExpressionGraph::loadParameters(std::vector<io::Item> items, const std::string& prefix,
                                     const std::string& fileName) {
  Parameters& parameters = ownParameters();
  for (auto& item : items) {
    if (item.name.rfind("special:", 0) == 0) continue;
    INPUT_ERROR_IF(item.dtype.substr(1) != "f4",
                   "Parameter '{}' in {} has type {}; only float32 is supported", item.name,
                   fileName, item.dtype);
    INPUT_ERROR_IF(item.shape.size() != 2, "Parameter '{}' in {} has {} dimensions; expected 2",
                   item.name, fileName, item.shape.size());
    Matrix value = Matrix::uninitialized(item.shape[0], item.shape[1]);
    if (!value.data.empty())  // an empty array has no buffer to copy into
      std::memcpy(value.data.data(), item.bytes.data(), value.data.size() * sizeof(float));
    // Swapping with an empty vector releases the buffer at once, where clear() would keep its
    // capacity. Loading thus never holds a second full copy of all items.
    std::vector<char>().swap(item.bytes);
    // A later item with the same full name replaces the earlier matrix.
    parameters.values[prefix + item.name] = std::move(value);
  }
  parameters.fileOfPrefix[prefix] = fileName;
}

std::string ExpressionGraph::fileOf(const std::string& name) const {
  for (const auto& entry : parameters_->fileOfPrefix)
    if (name.compare(0, entry.first.size(), entry.first) == 0) return entry.second;
  return "the loaded models";
}

const Matrix& ExpressionGraph::param(const std::string& name, int rows, int cols) const {
  auto found = parameters_->values.find(name);
  INPUT_ERROR_IF(found == parameters_->values.end(),
                 "Graph was reloaded and parameter '{}' with type float32 (specified: float32) is "
                 "newly created; {} holds no tensor of that name",
                 name, fileOf(name));
  // The reference points into the map and stays valid while other entries are added or erased, but
  // not after this one is dropped.
  const Matrix& value = found->second;
  INPUT_ERROR_IF(value.rows != rows || value.cols != cols,
                 "Requested shape {} for existing parameter '{}' does not match original shape "
                 "{} of {}",
                 shapeText(rows, cols), name, shapeText(value.rows, value.cols), fileOf(name));
  return value;
}

void ExpressionGraph::forward() {
  // The queue is emptied before anything runs, so work enqueued by a running computation waits for
  // the next forward(). If one throws, the rest of this batch is discarded.
  auto computations = std::move(pending_);
  pending_.clear();
  for (auto& computation : computations) computation();
}

}  // namespace marian
