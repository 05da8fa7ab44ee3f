#ifndef HTTP_SERVER_TESTS_LOOPBACK_CLIENT_H_
#define HTTP_SERVER_TESTS_LOOPBACK_CLIENT_H_

// Blocking HTTP and WebSocket clients for tests and benchmarks, talking to a
// server on 127.0.0.1. Every operation gives up after kClientTimeout, so a
// server fault fails a test instead of hanging it. A client is used by one
// thread at a time.

#include <chrono>
#include <cstdint>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace http_server_test {

inline constexpr std::chrono::seconds kClientTimeout(20);

using HttpReply = boost::beast::http::response<boost::beast::http::string_body>;

// One keep-alive HTTP/1.1 connection.
class HttpClient {
 public:
  explicit HttpClient(std::uint16_t port);

  // Sends one request and reads its answer; throws boost::system::system_error.
  HttpReply Send(boost::beast::http::verb method, const std::string& target, std::string body = "");
  // Writes raw bytes, for requests a well-behaved client would not send.
  void WriteRaw(const std::string& bytes);
  HttpReply ReadReply();
  // Waits for the server to end the connection: true on end of stream or
  // reset, false when data arrives or the wait times out.
  bool WaitForClose();
  // Reads until the server ends the connection and returns every byte it
  // sent that no earlier read took; throws on time-out or another error.
  std::string ReadUntilClosed();

 private:
  boost::asio::io_context io_context_;
  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
};

struct WebSocketMessage {
  std::string data;
  bool is_binary = false;
};

// One WebSocket connection.
class WebSocketClient {
 public:
  // Connects and completes the upgrade on `path`; throws on failure.
  WebSocketClient(std::uint16_t port, const std::string& path);

  void Send(const std::string& message, bool is_binary = true);
  WebSocketMessage Read();
  // Reads until the connection ends and returns why: websocket::error::closed
  // after a close frame (its code in CloseCode()), another error otherwise.
  boost::beast::error_code ReadUntilClosed();
  boost::beast::websocket::close_code CloseCode() const;
  // The reason text of that close frame.
  std::string CloseReason() const;
  // Starts and completes the close handshake with `reason`.
  void Close(const std::string& reason);
  // Drops the TCP connection without a close handshake.
  void Abort();

 private:
  boost::asio::io_context io_context_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer buffer_;
};

}  // namespace http_server_test

#endif  // HTTP_SERVER_TESTS_LOOPBACK_CLIENT_H_
