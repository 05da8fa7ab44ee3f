#ifndef HTTP_SERVER_CONNECTION_REGISTRY_H_
#define HTTP_SERVER_CONNECTION_REGISTRY_H_

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace http_server {

// A connection that can be asked to close.
class Closable {
 public:
  // Starts closing the connection; returns at once. Safe from any thread.
  virtual void Shutdown() = 0;

 protected:
  ~Closable() = default;
};

// The live connections of one server run, so that a stop can close them all
// and wait for them. Thread-safe.
class ConnectionRegistry {
 public:
  // Adds a connection; when the registry is already shutting down, the
  // connection is asked to close at once.
  void Add(Closable* connection, std::weak_ptr<Closable> handle);
  // Removes a connection; called from its destructor.
  void Remove(Closable* connection);

  // Asks every live connection, and every one added later, to close.
  void ShutdownAll();
  // Waits until no connection is left; false when `timeout` passed first.
  bool WaitUntilEmpty(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable emptied_;
  std::map<Closable*, std::weak_ptr<Closable>> connections_;
  bool shutting_down_ = false;
};

}  // namespace http_server

#endif  // HTTP_SERVER_CONNECTION_REGISTRY_H_
