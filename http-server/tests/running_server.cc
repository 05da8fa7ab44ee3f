/*
 * Runs the app on its own thread while the constructor waits for the port.
 */
#include "running_server.h"

#include <exception>
#include <iostream>
#include <stdexcept>

namespace http_server_test {

RunningServer::RunningServer(http_server::App& app) : app_(app) {
  app_.SetBindAddress("127.0.0.1").SetPort(0);
  thread_ = std::thread([this] {
    try {
      app_.Run();
    } catch (const std::exception& error) {
      std::cerr << "server run failed: " << error.what() << "\n";
    }
  });
  port_ = app_.WaitForListening();
  if (port_ == 0) {
    // The destructor does not run when the constructor throws, and destroying a joinable thread
    // would terminate the process.
    thread_.join();
    throw std::runtime_error("the test server did not start listening");
  }
}

RunningServer::~RunningServer() {
  app_.Stop();
  thread_.join();
}

}  // namespace http_server_test
