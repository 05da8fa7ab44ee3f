#ifndef HTTP_SERVER_WEBSOCKET_ROUTE_H_
#define HTTP_SERVER_WEBSOCKET_ROUTE_H_

#include <cstdint>
#include <functional>
#include <string>

namespace http_server {

// One open WebSocket connection. Its address identifies the connection from
// the open callback until the close callback has returned; after that it must
// not be used.
class WebSocketConnection {
 public:
  // Queues `message` as one binary message. Messages go out in the order they
  // were queued. Safe from any thread; a message queued once the connection is
  // closing is dropped.
  virtual void SendBinary(std::string message) = 0;
  // Queues the closing handshake with close `code` and `reason`, cut to the
  // 123 bytes a close frame holds: it starts once the messages queued before
  // it have gone out, and messages queued after it are dropped. Safe from any
  // thread; a no-op once the connection is closing.
  virtual void Close(std::uint16_t code, std::string reason) = 0;

 protected:
  ~WebSocketConnection() = default;
};

// The callbacks of a WebSocket route. One connection's callbacks never run at
// the same time and run in this order: open once, message for each message
// received (text and binary alike), close once. Different connections'
// callbacks run in parallel on the handler threads. Ping, pong and the close
// handshake are answered by the server; a text message that is not UTF-8
// closes the connection with code 1007 and reaches no callback. An exception that escapes a
// callback is logged at level Error and the connection goes on. Empty callbacks are skipped.
struct WebSocketCallbacks {
  std::function<void(WebSocketConnection& connection)> on_open;
  // `is_binary` is false for a text message.
  std::function<void(WebSocketConnection& connection, const std::string& message, bool is_binary)>
      on_message;
  // `reason` is the reason text of the peer's close frame, or a description
  // of the failure when the connection ended without a close handshake.
  std::function<void(WebSocketConnection& connection, const std::string& reason)> on_close;
};

}  // namespace http_server

#endif  // HTTP_SERVER_WEBSOCKET_ROUTE_H_
