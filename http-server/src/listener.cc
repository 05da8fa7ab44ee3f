#include "listener.h"

#include <chrono>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "http_session.h"
#include "refusal.h"

namespace http_server {
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Pause after a failed accept (for example when out of file descriptors), so
// that a lasting failure does not spin.
constexpr std::chrono::milliseconds kAcceptRetryDelay(50);
// Least time between two log lines about failing or refused connections.
constexpr std::chrono::seconds kLogInterval(1);

}  // namespace

Listener::Listener(net::io_context& io_context, const tcp::endpoint& endpoint,
                   const ServerContext& context, ConnectionSlots& slots)
    : io_context_(io_context),
      acceptor_(net::make_strand(io_context)),
      retry_timer_(acceptor_.get_executor()),
      context_(context),
      slots_(slots),
      failure_log_(kLogInterval),
      refusal_log_(kLogInterval) {
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(net::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(net::socket_base::max_listen_connections);
}

// Asks the socket, so binding to port 0 yields the port the system chose.
std::uint16_t Listener::Port() const { return acceptor_.local_endpoint().port(); }

void Listener::Start() {
  net::post(acceptor_.get_executor(), [self = shared_from_this()] { self->Accept(); });
}

void Listener::Stop() {
  net::post(acceptor_.get_executor(), [self = shared_from_this()] {
    boost::system::error_code ignored;
    self->acceptor_.close(ignored);
    self->retry_timer_.cancel();
  });
}

void Listener::Accept() {
  acceptor_.async_accept(
      net::make_strand(io_context_),
      [self = shared_from_this()](boost::beast::error_code error, tcp::socket socket) {
        self->OnAccept(error, std::move(socket));
      });
}

void Listener::OnAccept(boost::beast::error_code error, tcp::socket socket) {
  if (!acceptor_.is_open()) return;
  if (error) {
    if (failure_log_.Allow()) {
      context_.logger.Log(LogLevel::kError, "accepting a connection failed: " + error.message());
    }
    retry_timer_.expires_after(kAcceptRetryDelay);
    retry_timer_.async_wait([self = shared_from_this()](boost::beast::error_code wait_error) {
      if (!wait_error && self->acceptor_.is_open()) self->Accept();
    });
    return;
  }
  // Answers are written whole; sending them at once saves a round of
  // delayed acknowledgement on small replies.
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  ConnectionSlots::Slot slot = slots_.TryTake();
  if (!slot) {
    RefuseConnection(std::move(socket));
  } else {
    refusing_ = false;
    context_.logger.Log(LogLevel::kDebug, "connection accepted");
    std::make_shared<HttpSession>(std::move(socket), context_, std::move(slot))->Start();
  }
  Accept();
}

void Listener::RefuseConnection(tcp::socket socket) {
  // One line when a burst of refusals begins.
  if (!refusing_ && refusal_log_.Allow()) {
    context_.logger.Log(LogLevel::kError,
                        "refusing connections: " + std::to_string(slots_.capacity()) +
                            " are open, the most allowed");
  }
  refusing_ = true;
  Refuse(std::move(socket), context_.server_name);
}

}  // namespace http_server
