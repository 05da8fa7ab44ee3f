// Fuzzes the request path of one connection: the input is everything a
// client sends before it closes its sending side, read by an HTTP session
// over a local socket pair (the request parser, routing, the interim answer,
// error answers and their drain, and after an upgrade request the WebSocket
// frames that follow). Routes: GET "/api/status", POST "/echo" (answers its
// body), POST "/throw" (its handler throws), WebSocket "/ws" (echoes each
// message).
#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include "connection_registry.h"
#include "connection_slots.h"
#include "http_server/connection_limits.h"
#include "http_server/status.h"
#include "http_session.h"
#include "logger.h"
#include "router.h"
#include "server_context.h"

namespace {

namespace net = boost::asio;
using http_server::Method;

// What every session of the fuzz run shares, as App::Run() sets it up; the
// handler threads are the fuzz run's own event loop.
struct FuzzServer {
  http_server::Router router;
  http_server::Logger logger{http_server::LogLevel::kCritical};
  std::string server_name = "fuzz";
  http_server::ConnectionRegistry registry;
  http_server::ConnectionLimits limits;
  http_server::ConnectionSlots slots{1};

  FuzzServer() {
    router.AddHttp("/api/status", Method::kGet, http_server::HandleStatus, /*quick=*/true);
    router.AddHttp(
        "/echo", Method::kPost,
        [](const http_server::Request& request) {
          return http_server::Response{200, request.body};
        },
        /*quick=*/false);
    router.AddHttp(
        "/throw", Method::kPost,
        [](const http_server::Request&) -> http_server::Response {
          throw std::runtime_error("handler failure");
        },
        /*quick=*/false);
    http_server::WebSocketCallbacks echo;
    echo.on_message = [](http_server::WebSocketConnection& connection, const std::string& message,
                         bool) { connection.SendBinary(message); };
    router.AddWebSocket("/ws", std::move(echo));
  }
};

// The client's end: writes the input, closes its sending side, and reads
// (and drops) every answer until the session closes the connection.
class FuzzClient {
 public:
  FuzzClient(net::io_context& io_context, int fd, const std::uint8_t* data, std::size_t size)
      : socket_(io_context, net::local::stream_protocol(), fd), data_(data), size_(size) {}

  void Start() {
    net::async_write(socket_, net::buffer(data_, size_),
                     [this](boost::system::error_code, std::size_t) {
                       boost::system::error_code ignored;
                       socket_.shutdown(net::socket_base::shutdown_send, ignored);
                     });
    Read();
  }

 private:
  void Read() {
    socket_.async_read_some(net::buffer(answers_),
                            [this](boost::system::error_code error, std::size_t) {
                              if (!error) Read();
                            });
  }

  net::local::stream_protocol::socket socket_;
  const std::uint8_t* data_;
  std::size_t size_;
  std::array<char, 16384> answers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzServer* const server = new FuzzServer();
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();

  net::io_context io_context;
  // The session takes a TCP socket; it only reads, writes, shuts down and
  // closes it, which a local stream socket supports alike.
  net::ip::tcp::socket server_end(net::make_strand(io_context), net::ip::tcp::v4(), fds[0]);
  const http_server::ServerContext context{server->router,   server->logger, server->server_name,
                                           server->registry, server->limits, io_context};
  std::make_shared<http_server::HttpSession>(std::move(server_end), context,
                                             server->slots.TryTake())
      ->Start();
  FuzzClient client(io_context, fds[1], data, size);
  client.Start();
  io_context.run();
  return 0;
}
