/*
 * Runs one WebSocket connection from the upgrade request to the close callback. Session state
 * changes on the strand, while user callbacks run on the handler pool and post the next step back,
 * so the next read starts only after the callback returns. Sends and closes are posted to the
 * strand too, and queued messages go out one at a time. The phase moves from accepting through
 * open and closing to finished, though a failed read or accept can skip steps. An opened session
 * ends in the read path, which alone reports the close to the user.
 */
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
                                   const WebSocketCallbacks& callbacks, ConnectionSlots::Slot slot)
    : ws_(std::move(stream)),
      strand_(ws_.get_executor()),
      close_deadline_(strand_),
      silence_(strand_),
      context_(context),
      callbacks_(callbacks),
      slot_(std::move(slot)) {}

// Pending operations hold shared pointers to the session, so this runs once the last of them has
// let go.
WebSocketSession::~WebSocketSession() { context_.registry.Remove(this); }

void WebSocketSession::Start(http::request<http::string_body> upgrade) {
  // Needs a shared pointer that already owns the session, which is why this is not done in the
  // constructor.
  context_.registry.Add(this, shared_from_this());
  upgrade_ = std::move(upgrade);
  // A deadline left on the TCP stream would interfere with the WebSocket stream's own timers.
  beast::get_lowest_layer(ws_).expires_never();
  // The handshake and closing time-outs as suggested; silence is timed here.
  websocket::stream_base::timeout timeouts =
      websocket::stream_base::timeout::suggested(beast::role_type::server);
  timeouts.idle_timeout = websocket::stream_base::none();
  ws_.set_option(timeouts);
  ws_.set_option(websocket::stream_base::decorator(
      [name = context_.server_name](websocket::response_type& response) {
        response.set(http::field::server, name);
      }));
  ws_.read_message_max(kMaxBodyBytes);
  ws_.binary(true);
  // Pings, pongs and close frames count as signs of life too.
  ws_.control_callback([this](websocket::frame_type, beast::string_view) { WatchSilence(); });
  ws_.async_accept(upgrade_,
                   [self = shared_from_this()](beast::error_code error) { self->OnAccept(error); });
}

void WebSocketSession::OnAccept(beast::error_code error) {
  upgrade_ = {};
  // A stop that came during the handshake ends here; neither the open nor the close callback runs.
  if (error || stop_before_open_) {
    phase_ = Phase::kFinished;
    return CloseSocket();
  }
  phase_ = Phase::kOpen;
  context_.logger.Log(LogLevel::kDebug, "WebSocket connection opened");
  if (!callbacks_.on_open) return ReadMessage();
  RunCallback(
      "a WebSocket open callback", [this] { callbacks_.on_open(*this); },
      &WebSocketSession::ReadMessage);
}

// Runs `callback` on the handler pool, then `next`, if given, on the strand. An exception is
// logged and `next` still runs, so a throwing callback does not end the connection. The shared
// pointer held here keeps the plain `this` inside `callback` valid.
void WebSocketSession::RunCallback(const char* what, std::function<void()> callback,
                                   void (WebSocketSession::*next)()) {
  net::post(context_.handlers,
            [self = shared_from_this(), what, callback = std::move(callback), next] {
              RunGuarded(self->context_.logger, what, callback);
              if (next != nullptr) net::post(self->strand_, [self, next] { (*self.*next)(); });
            });
}

// Also runs after a callback during which closing began: reading must go on to see the end of the
// connection, and OnSilence ignores a timer that fires outside the open phase.
void WebSocketSession::ReadMessage() {
  WatchSilence();
  ReadSome();
}

// Reads a piece, not a whole message, so that each piece of a long message can restart the silence
// timer. The limit 0 lets Beast choose the size.
void WebSocketSession::ReadSome() {
  ws_.async_read_some(
      buffer_, 0,
      [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
}

void WebSocketSession::OnRead(beast::error_code error) {
  if (error) {
    if (error == websocket::error::closed) {
      const auto& reason = ws_.reason().reason;
      return Finish(std::string(reason.data(), reason.size()));
    }
    return Finish(error.message());
  }
  if (!ws_.is_message_done()) {
    WatchSilence();
    return ReadSome();
  }
  // The callback's time is not the peer's silence.
  silence_.Disarm();
  std::string message = beast::buffers_to_string(buffer_.data());
  // Without this the next message would be appended to this one.
  buffer_.consume(buffer_.size());
  if (!callbacks_.on_message) return ReadMessage();
  const bool is_binary = ws_.got_binary();
  RunCallback(
      "a WebSocket message callback",
      [this, message = std::move(message), is_binary] {
        callbacks_.on_message(*this, message, is_binary);
      },
      &WebSocketSession::ReadMessage);
}

void WebSocketSession::WatchSilence() {
  pinged_ = false;
  silence_.Arm(context_.limits.websocket_idle_timeout,
               [self = shared_from_this()] { self->OnSilence(); });
}

// Works in two stages: the first expiry sends a ping, the second closes, unless WatchSilence has
// cleared `pinged_` in between. With both limits at 1 s, a silent peer is pinged after 1 s and
// sent a close after 2 s.
void WebSocketSession::OnSilence() {
  if (phase_ != Phase::kOpen) return;
  if (pinged_) {
    context_.logger.Log(LogLevel::kDebug, "closing a silent WebSocket connection");
    return StartClose(websocket::close_reason(websocket::close_code::going_away, "idle timeout"));
  }
  pinged_ = true;
  // Beast allows one ping in progress at a time, and an earlier one may still be waiting to be
  // written.
  if (!ping_pending_) {
    ping_pending_ = true;
    ws_.async_ping({},
                   [self = shared_from_this()](beast::error_code) { self->ping_pending_ = false; });
  }
  silence_.Arm(context_.limits.websocket_ping_timeout,
               [self = shared_from_this()] { self->OnSilence(); });
}

void WebSocketSession::SendBinary(std::string message) {
  net::post(strand_, [self = shared_from_this(), message = std::move(message)]() mutable {
    // Messages that reach the strand before opening or after closing began are dropped without
    // notice.
    if (self->phase_ != Phase::kOpen) return;
    self->outgoing_.push_back(std::move(message));
    if (!self->writing_) self->WriteNext();
  });
}

void WebSocketSession::WriteNext() {
  writing_ = true;
  // The buffer only points into the queue, so the front message must stay there until OnWrite
  // removes it.
  ws_.async_write(
      net::buffer(outgoing_.front()),
      [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnWrite(error); });
}

void WebSocketSession::OnWrite(beast::error_code error) {
  writing_ = false;
  // Close called with two messages queued leaves both to be written before the close frame. A
  // close started directly, as by Shutdown, drops what is still queued.
  const bool draining_for_close = phase_ == Phase::kClosing && queued_close_;
  if (error || (phase_ != Phase::kOpen && !draining_for_close)) {
    // The read side sees the same failure and finishes the session.
    outgoing_.clear();
    return;
  }
  outgoing_.pop_front();
  if (!outgoing_.empty()) return WriteNext();
  if (queued_close_) StartClose(*std::exchange(queued_close_, std::nullopt));
}

void WebSocketSession::Close(std::uint16_t code, std::string reason) {
  net::post(strand_, [self = shared_from_this(), code, reason = std::move(reason)] {
    if (self->phase_ != Phase::kOpen) return;
    // A control frame carries at most 125 bytes, 2 of them the code, so a 200-byte reason is cut
    // to its first 123.
    const std::size_t length = std::min(reason.size(), websocket::reason_string::max_size_n);
    const websocket::close_reason close(static_cast<websocket::close_code>(code),
                                        beast::string_view(reason.data(), length));
    if (!self->writing_) return self->StartClose(close);
    // The close frame follows the messages being written; the grace period
    // starts now, so a peer that reads nothing is still let go.
    self->queued_close_ = close;
    self->phase_ = Phase::kClosing;
    self->silence_.Disarm();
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
    self->StartClose(websocket::close_code::going_away);
  });
}

void WebSocketSession::StartClose(const websocket::close_reason& reason) {
  phase_ = Phase::kClosing;
  silence_.Disarm();
  // The handler only keeps the session alive; the outcome reaches OnRead, which calls Finish.
  ws_.async_close(reason, [self = shared_from_this()](beast::error_code) {});
  ArmCloseDeadline();
}

void WebSocketSession::ArmCloseDeadline() {
  // Setting a new expiry cancels an earlier wait, whose handler then gets an error and does
  // nothing. A queued close thus has 2 s to drain and a fresh 2 s for the handshake.
  close_deadline_.expires_after(kCloseGrace);
  close_deadline_.async_wait([self = shared_from_this()](beast::error_code error) {
    // The phase is checked too, because an expiry already queued when Finish cancels the timer
    // still arrives without an error. Closing the socket makes the read fail, which leads to
    // Finish.
    if (!error && self->phase_ != Phase::kFinished) self->CloseSocket();
  });
}

void WebSocketSession::Finish(const std::string& reason) {
  phase_ = Phase::kFinished;
  close_deadline_.cancel();
  silence_.Disarm();
  context_.logger.Log(LogLevel::kDebug, "WebSocket connection closed (" + reason + ")");
  CloseSocket();
  if (!callbacks_.on_close) return;
  RunCallback(
      "a WebSocket close callback", [this, reason] { callbacks_.on_close(*this, reason); },
      nullptr);
}

void WebSocketSession::CloseSocket() { beast::get_lowest_layer(ws_).close(); }

}  // namespace http_server
