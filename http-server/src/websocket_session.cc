#include "websocket_session.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <boost/asio/post.hpp>

#include "http_server/app.h"
#include "run_guarded.h"

namespace http_server {
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace websocket = beast::websocket;

namespace {

// How long a server-initiated close handshake may take.
constexpr std::chrono::seconds kCloseGrace(2);

}  // namespace

WebSocketSession::WebSocketSession(beast::tcp_stream stream, const ServerContext& context,
                                   const WebSocketCallbacks& callbacks)
    : ws_(std::move(stream)),
      strand_(ws_.get_executor()),
      close_deadline_(strand_),
      context_(context),
      callbacks_(callbacks) {}

WebSocketSession::~WebSocketSession() { context_.registry.Remove(this); }

void WebSocketSession::Start(http::request<http::string_body> upgrade) {
  context_.registry.Add(this, shared_from_this());
  upgrade_ = std::move(upgrade);
  beast::get_lowest_layer(ws_).expires_never();
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.set_option(websocket::stream_base::decorator(
      [name = context_.server_name](websocket::response_type& response) {
        response.set(http::field::server, name);
      }));
  ws_.read_message_max(kMaxBodyBytes);
  ws_.binary(true);
  ws_.async_accept(upgrade_,
                   [self = shared_from_this()](beast::error_code error) { self->OnAccept(error); });
}

void WebSocketSession::OnAccept(beast::error_code error) {
  upgrade_ = {};
  if (error || stop_before_open_) {
    phase_ = Phase::kFinished;
    return CloseSocket();
  }
  phase_ = Phase::kOpen;
  context_.logger.Log(LogLevel::kDebug, "WebSocket connection opened");
  if (callbacks_.on_open) {
    RunGuarded(context_.logger, "a WebSocket open callback", [&] { callbacks_.on_open(*this); });
  }
  ReadMessage();
}

void WebSocketSession::ReadMessage() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
    self->OnRead(error);
  });
}

void WebSocketSession::OnRead(beast::error_code error) {
  if (error) {
    if (error == websocket::error::closed) {
      const auto& reason = ws_.reason().reason;
      return Finish(std::string(reason.data(), reason.size()));
    }
    return Finish(error.message());
  }
  const std::string message = beast::buffers_to_string(buffer_.data());
  buffer_.consume(buffer_.size());
  if (callbacks_.on_message) {
    const bool is_binary = ws_.got_binary();
    RunGuarded(context_.logger, "a WebSocket message callback",
               [&] { callbacks_.on_message(*this, message, is_binary); });
  }
  ReadMessage();
}

void WebSocketSession::SendBinary(std::string message) {
  net::post(strand_, [self = shared_from_this(), message = std::move(message)]() mutable {
    if (self->phase_ != Phase::kOpen) return;
    self->outgoing_.push_back(std::move(message));
    if (!self->writing_) self->WriteNext();
  });
}

void WebSocketSession::WriteNext() {
  writing_ = true;
  ws_.async_write(
      net::buffer(outgoing_.front()),
      [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnWrite(error); });
}

void WebSocketSession::OnWrite(beast::error_code error) {
  writing_ = false;
  if (error || (phase_ != Phase::kOpen && !queued_close_)) {
    // The read side sees the same failure and finishes the session.
    outgoing_.clear();
    return;
  }
  outgoing_.pop_front();
  if (!outgoing_.empty()) return WriteNext();
  if (queued_close_)
    ws_.async_close(*queued_close_, [self = shared_from_this()](beast::error_code) {});
}

void WebSocketSession::Close(std::uint16_t code, std::string reason) {
  net::post(strand_, [self = shared_from_this(), code, reason = std::move(reason)] {
    if (self->phase_ != Phase::kOpen) return;
    self->phase_ = Phase::kClosing;
    const std::size_t length = std::min(reason.size(), websocket::reason_string::max_size_n);
    self->queued_close_.emplace(static_cast<websocket::close_code>(code),
                                beast::string_view(reason.data(), length));
    if (!self->writing_) self->ws_.async_close(*self->queued_close_, [self](beast::error_code) {});
    self->ArmCloseDeadline();
  });
}

void WebSocketSession::Shutdown() {
  net::post(strand_, [self = shared_from_this()] {
    if (self->phase_ == Phase::kAccepting) {
      self->stop_before_open_ = true;
      return;
    }
    if (self->phase_ != Phase::kOpen) return;
    self->phase_ = Phase::kClosing;
    self->ws_.async_close(websocket::close_code::going_away, [self](beast::error_code) {});
    self->ArmCloseDeadline();
  });
}

void WebSocketSession::ArmCloseDeadline() {
  close_deadline_.expires_after(kCloseGrace);
  close_deadline_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (!error && self->phase_ != Phase::kFinished) self->CloseSocket();
  });
}

void WebSocketSession::Finish(const std::string& reason) {
  phase_ = Phase::kFinished;
  close_deadline_.cancel();
  context_.logger.Log(LogLevel::kDebug, "WebSocket connection closed (" + reason + ")");
  if (callbacks_.on_close) {
    RunGuarded(context_.logger, "a WebSocket close callback",
               [&] { callbacks_.on_close(*this, reason); });
  }
  CloseSocket();
}

void WebSocketSession::CloseSocket() { beast::get_lowest_layer(ws_).close(); }

}  // namespace http_server
