#ifndef HTTP_SERVER_TESTS_RUNNING_SERVER_H_
#define HTTP_SERVER_TESTS_RUNNING_SERVER_H_

#include <cstdint>
#include <thread>

#include "http_server/app.h"

namespace http_server_test {

// Runs a configured App on 127.0.0.1 and a free port, on a thread of its own,
// for the lifetime of this object.
class RunningServer {
 public:
  // Throws std::runtime_error when the server does not start listening.
  explicit RunningServer(http_server::App& app);
  // Stops the server and waits for Run() to return.
  ~RunningServer();
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  http_server::App& app_;
  std::thread thread_;
  std::uint16_t port_ = 0;
};

}  // namespace http_server_test

#endif  // HTTP_SERVER_TESTS_RUNNING_SERVER_H_
