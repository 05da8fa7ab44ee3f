/*
 * Tracks open connections by address with weak handles, so the registry does not keep them alive.
 * The shutdown flag and the map change under one mutex, so that a connection added during a stop
 * is closed either by ShutdownAll() or by Add().
 */
#include "connection_registry.h"

#include <utility>
#include <vector>

namespace http_server {

void ConnectionRegistry::Add(Closable* connection, std::weak_ptr<Closable> handle) {
  std::shared_ptr<Closable> close_now;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutting_down_) close_now = handle.lock();
    connections_.emplace(connection, std::move(handle));
  }
  // Called after the lock is released, for the reason given in ShutdownAll().
  if (close_now) close_now->Shutdown();
}

void ConnectionRegistry::Remove(Closable* connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(connection);
  if (connections_.empty()) emptied_.notify_all();
}

void ConnectionRegistry::ShutdownAll() {
  // Shutdown() runs outside the lock: dropping the last reference to a
  // connection here runs its destructor, which calls Remove().
  std::vector<std::shared_ptr<Closable>> live;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shutting_down_ = true;
    for (auto& entry : connections_) {
      // A handle that no longer locks belongs to a connection already being destroyed, which
      // removes itself.
      if (auto connection = entry.second.lock()) live.push_back(std::move(connection));
    }
  }
  for (auto& connection : live) connection->Shutdown();
}

bool ConnectionRegistry::WaitUntilEmpty(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return emptied_.wait_for(lock, timeout, [this] { return connections_.empty(); });
}

}  // namespace http_server
