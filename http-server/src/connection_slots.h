#ifndef HTTP_SERVER_CONNECTION_SLOTS_H_
#define HTTP_SERVER_CONNECTION_SLOTS_H_

#include <atomic>
#include <cstddef>

namespace http_server {

// Counts the open connections of one server run against a cap. Thread-safe.
class ConnectionSlots {
 public:
  // One open connection's place in the count; gives it back when destroyed.
  // Moves with the connection from its HTTP session to its WebSocket session.
  class Slot {
   public:
    Slot() = default;
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&& other) noexcept;
    ~Slot();

    explicit operator bool() const { return owner_ != nullptr; }

   private:
    friend class ConnectionSlots;
    explicit Slot(ConnectionSlots* owner) : owner_(owner) {}

    ConnectionSlots* owner_ = nullptr;
  };

  explicit ConnectionSlots(std::size_t capacity) : capacity_(capacity) {}

  // A held slot, or an empty one when `capacity` connections are open.
  Slot TryTake();
  std::size_t capacity() const { return capacity_; }

 private:
  const std::size_t capacity_;
  std::atomic<std::size_t> taken_{0};
};

}  // namespace http_server

#endif  // HTTP_SERVER_CONNECTION_SLOTS_H_
