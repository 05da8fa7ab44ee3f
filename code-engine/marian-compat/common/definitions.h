#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace marian {

// Shared ownership is the default way objects are passed around.
template <class T>
using Ptr = std::shared_ptr<T>;

template <class T>
using UPtr = std::unique_ptr<T>;

template <class T, typename... Args>
Ptr<T> New(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}

typedef unsigned int IndexType;

enum class DeviceType : size_t { gpu = 0, cpu = 1 };

// One compute device: CPU thread or GPU number `no`.
struct DeviceId {
  size_t no{0};
  DeviceType type{DeviceType::cpu};

  DeviceId() = default;
  DeviceId(size_t number, DeviceType deviceType) : no(number), type(deviceType) {}

  bool operator==(const DeviceId& other) const { return no == other.no && type == other.type; }
  bool operator!=(const DeviceId& other) const { return !(*this == other); }
};

}  // namespace marian
