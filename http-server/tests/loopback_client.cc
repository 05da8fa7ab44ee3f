#include "loopback_client.h"

#include <utility>

#include <boost/asio/ip/tcp.hpp>

namespace http_server_test {
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// Runs the operation that `start` begins on `io_context` until it completes
// or kClientTimeout passes; on time-out `abort` cancels it. Returns the
// operation's error (beast::error::timeout after a time-out).
template <class Start, class Abort>
beast::error_code Await(net::io_context& io_context, Start start, Abort abort) {
  // The completion handler writes to these locals by reference, so Await must not return before
  // the handler has run.
  beast::error_code result;
  bool done = false;
  start([&](beast::error_code error) {
    result = error;
    done = true;
  });
  // An io_context that ran out of work in an earlier call stays stopped, and run_for would return
  // at once without this.
  io_context.restart();
  io_context.run_for(kClientTimeout);
  if (!done) {
    abort();
    // Closing the connection completes the pending operation with an error; this second run
    // delivers that to the handler while the locals still exist. Its value is dropped in favour of
    // the timeout error.
    io_context.restart();
    io_context.run();
    return beast::error::timeout;
  }
  return result;
}

void ThrowIf(beast::error_code error) {
  if (error) throw boost::system::system_error(error);
}

tcp::endpoint Loopback(std::uint16_t port) {
  return tcp::endpoint(net::ip::make_address("127.0.0.1"), port);
}

}  // namespace

HttpClient::HttpClient(std::uint16_t port) : stream_(io_context_) {
  stream_.socket().connect(Loopback(port));
  stream_.socket().set_option(tcp::no_delay(true));
}

HttpReply HttpClient::Send(http::verb method, const std::string& target, std::string body) {
  http::request<http::string_body> request(method, target, 11);
  request.set(http::field::host, "127.0.0.1");
  request.body() = std::move(body);
  // A POST without a body still needs a Content-Length of 0, while a GET without one is sent with
  // no length field.
  if (method == http::verb::post || !request.body().empty()) request.prepare_payload();
  ThrowIf(Await(
      io_context_,
      [&](auto done) {
        http::async_write(stream_, request,
                          [done](beast::error_code error, std::size_t) { done(error); });
      },
      [&] { stream_.close(); }));
  return ReadReply();
}

void HttpClient::WriteRaw(const std::string& bytes) {
  ThrowIf(Await(
      io_context_,
      [&](auto done) {
        net::async_write(stream_, net::buffer(bytes),
                         [done](beast::error_code error, std::size_t) { done(error); });
      },
      [&] { stream_.close(); }));
}

HttpReply HttpClient::ReadReply() {
  HttpReply reply;
  http::response_parser<http::string_body> parser;
  // Raises the parser's default limit to 1 GiB so that large replies can be read. Bytes received
  // beyond this reply stay in buffer_ for the next call.
  parser.body_limit(1u << 30);
  ThrowIf(Await(
      io_context_,
      [&](auto done) {
        http::async_read(stream_, buffer_, parser,
                         [done](beast::error_code error, std::size_t) { done(error); });
      },
      [&] { stream_.close(); }));
  return parser.release();
}

bool HttpClient::WaitForClose() {
  char byte;
  // A byte that arrives completes the read without an error, which makes the result false.
  const beast::error_code error = Await(
      io_context_,
      [&](auto done) {
        stream_.async_read_some(net::buffer(&byte, 1),
                                [done](beast::error_code error, std::size_t) { done(error); });
      },
      [&] { stream_.close(); });
  return error == net::error::eof || error == net::error::connection_reset;
}

std::string HttpClient::ReadUntilClosed() {
  std::string received = beast::buffers_to_string(buffer_.data());
  buffer_.consume(buffer_.size());
  for (;;) {
    char chunk[4096];
    std::size_t size = 0;
    const beast::error_code error = Await(
        io_context_,
        [&](auto done) {
          stream_.async_read_some(net::buffer(chunk),
                                  [&size, done](beast::error_code error, std::size_t read) {
                                    size = read;
                                    done(error);
                                  });
        },
        [&] { stream_.close(); });
    received.append(chunk, size);
    if (error == net::error::eof || error == net::error::connection_reset) return received;
    ThrowIf(error);
  }
}

WebSocketClient::WebSocketClient(std::uint16_t port, const std::string& path) : ws_(io_context_) {
  beast::get_lowest_layer(ws_).socket().connect(Loopback(port));
  beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true));
  ws_.read_message_max(1u << 30);
  ThrowIf(Await(
      io_context_, [&](auto done) { ws_.async_handshake("127.0.0.1", path, done); },
      [&] { beast::get_lowest_layer(ws_).close(); }));
}

void WebSocketClient::Send(const std::string& message, bool is_binary) {
  // The setting stays on the stream, so it is made anew for each message.
  ws_.binary(is_binary);
  ThrowIf(Await(
      io_context_,
      [&](auto done) {
        ws_.async_write(net::buffer(message),
                        [done](beast::error_code error, std::size_t) { done(error); });
      },
      [&] { beast::get_lowest_layer(ws_).close(); }));
}

WebSocketMessage WebSocketClient::Read() {
  ThrowIf(Await(
      io_context_,
      [&](auto done) {
        ws_.async_read(buffer_, [done](beast::error_code error, std::size_t) { done(error); });
      },
      [&] { beast::get_lowest_layer(ws_).close(); }));
  WebSocketMessage message{beast::buffers_to_string(buffer_.data()), ws_.got_binary()};
  // Empties the buffer after the copy, since the next read appends to it.
  buffer_.consume(buffer_.size());
  return message;
}

beast::error_code WebSocketClient::ReadUntilClosed() {
  for (;;) {
    const beast::error_code error = Await(
        io_context_,
        [&](auto done) {
          ws_.async_read(buffer_, [done](beast::error_code error, std::size_t) { done(error); });
        },
        [&] { beast::get_lowest_layer(ws_).close(); });
    buffer_.consume(buffer_.size());
    // Messages that arrive first are discarded; a time-out also ends the loop, as
    // beast::error::timeout.
    if (error) return error;
  }
}

websocket::close_code WebSocketClient::CloseCode() const {
  // The code comes from the close frame received, so it has meaning only once a read has ended
  // with websocket::error::closed.
  return static_cast<websocket::close_code>(ws_.reason().code);
}

std::string WebSocketClient::CloseReason() const {
  return std::string(ws_.reason().reason.data(), ws_.reason().reason.size());
}

void WebSocketClient::Close(const std::string& reason) {
  ThrowIf(Await(
      io_context_,
      [&](auto done) {
        ws_.async_close(websocket::close_reason(websocket::close_code::normal, reason), done);
      },
      [&] { beast::get_lowest_layer(ws_).close(); }));
}

void WebSocketClient::Abort() { beast::get_lowest_layer(ws_).close(); }

}  // namespace http_server_test
