// A server for the stop test: "/api/status" and an echoing WebSocket route
// "/stream/" on 127.0.0.1 and a free port. Prints "port <n>" once listening,
// "closed" for each WebSocket close callback and "stopped" when Run()
// returns; exits 0 after a stop, 1 when it cannot listen.

#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "http_server/app.h"
#include "http_server/status.h"

int main() {
  http_server::WebSocketCallbacks callbacks;
  callbacks.on_message = [](http_server::WebSocketConnection& connection,
                            const std::string& message, bool) { connection.SendBinary(message); };
  callbacks.on_close = [](http_server::WebSocketConnection&, const std::string&) {
    std::printf("closed\n");
    std::fflush(stdout);
  };
  http_server::App app;
  app.Route("/api/status", http_server::HandleStatus)
      .WebSocket("/stream/", std::move(callbacks))
      .SetLogLevel(http_server::LogLevel::kError)
      .SetBindAddress("127.0.0.1")
      .SetPort(0)
      .SetConcurrency(2);
  std::thread announcer([&app] {
    const unsigned port = app.WaitForListening();
    if (port != 0) std::printf("port %u\n", port);
    std::fflush(stdout);
  });
  int status = 0;
  try {
    app.Run();
    std::printf("stopped\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "stop test server: %s\n", error.what());
    status = 1;
  }
  announcer.join();
  return status;
}
