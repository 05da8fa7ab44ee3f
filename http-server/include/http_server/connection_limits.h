#ifndef HTTP_SERVER_CONNECTION_LIMITS_H_
#define HTTP_SERVER_CONNECTION_LIMITS_H_

#include <chrono>
#include <cstddef>

namespace http_server {

// What one client may hold of a server: how long its connection may stay
// silent and how many connections are served at once. App's setters fill it;
// the defaults are values a well-behaved client does not reach.
struct ConnectionLimits {
  // A request's header must be complete this long after the connection
  // opened, or after its first byte on a kept-alive connection.
  std::chrono::milliseconds header_timeout{10'000};
  // Each read of a request body must bring data within this time.
  std::chrono::milliseconds body_read_timeout{30'000};
  // A kept-alive connection without a new request is closed after this time.
  std::chrono::milliseconds idle_timeout{60'000};
  // A WebSocket connection that sent nothing for this long is pinged...
  std::chrono::milliseconds websocket_idle_timeout{60'000};
  // ...and closed when nothing arrives within this time after the ping.
  std::chrono::milliseconds websocket_ping_timeout{60'000};
  // Open connections, HTTP and WebSocket together; one more is refused.
  std::size_t max_connections = 1000;
};

}  // namespace http_server

#endif  // HTTP_SERVER_CONNECTION_LIMITS_H_
