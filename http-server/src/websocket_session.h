#ifndef HTTP_SERVER_WEBSOCKET_SESSION_H_
#define HTTP_SERVER_WEBSOCKET_SESSION_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "connection_registry.h"
#include "connection_slots.h"
#include "deadline.h"
#include "http_server/websocket_route.h"
#include "server_context.h"

namespace http_server {

// One WebSocket connection of a WebSocket route: completes the upgrade, then
// reads messages one at a time and hands each to the route's callbacks, and
// writes queued binary messages in order. Its network work runs on the
// socket's strand; the callbacks run on the handler pool, one at a time, the
// next message being read only once the previous callback has returned. A
// peer that sends nothing for the context's idle time is pinged, and closed
// when nothing arrives within the ping time either.
class WebSocketSession final : public WebSocketConnection,
                               public Closable,
                               public std::enable_shared_from_this<WebSocketSession> {
 public:
  // `stream` must use a strand executor; `callbacks` outlive the session;
  // `slot` is the connection's place under the connection cap.
  WebSocketSession(boost::beast::tcp_stream stream, const ServerContext& context,
                   const WebSocketCallbacks& callbacks, ConnectionSlots::Slot slot);
  ~WebSocketSession();

  // Answers the upgrade request. REQUIRES: runs on the stream's strand.
  void Start(boost::beast::http::request<boost::beast::http::string_body> upgrade);

  void SendBinary(std::string message) override;
  void Close(std::uint16_t code, std::string reason) override;
  // Sends a close frame (going away) and closes the socket if the peer has
  // not completed the close handshake within a grace period.
  void Shutdown() override;

 private:
  enum class Phase { kAccepting, kOpen, kClosing, kFinished };

  void OnAccept(boost::beast::error_code error);
  // Runs `callback` on the handler pool, then `next` (when not null) back on
  // the strand.
  void RunCallback(const char* what, std::function<void()> callback,
                   void (WebSocketSession::*next)());
  void ReadMessage();
  void ReadSome();
  void OnRead(boost::beast::error_code error);
  // Starts counting the peer's silence anew.
  void WatchSilence();
  void OnSilence();
  void WriteNext();
  void OnWrite(boost::beast::error_code error);
  // Starts the close handshake; closes the socket if it does not end in time.
  void StartClose(const boost::beast::websocket::close_reason& reason);
  // Closes the socket if the close handshake has not ended within a grace
  // period.
  void ArmCloseDeadline();
  // Releases the socket and runs the close callback once.
  void Finish(const std::string& reason);
  void CloseSocket();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::asio::any_io_executor strand_;
  boost::asio::steady_timer close_deadline_;  // ends a close handshake that hangs
  Deadline silence_;                          // pings, then closes, a silent peer
  boost::beast::http::request<boost::beast::http::string_body> upgrade_;
  boost::beast::flat_buffer buffer_;
  std::deque<std::string> outgoing_;  // the front one is being written while writing_
  // The close frame that Close() queued behind outgoing_.
  std::optional<boost::beast::websocket::close_reason> queued_close_;
  const ServerContext context_;
  const WebSocketCallbacks& callbacks_;
  ConnectionSlots::Slot slot_;
  Phase phase_ = Phase::kAccepting;
  bool stop_before_open_ = false;  // Shutdown() came during the upgrade
  bool writing_ = false;
  bool pinged_ = false;        // the peer was pinged since it last sent something
  bool ping_pending_ = false;  // a ping is being written
};

}  // namespace http_server

#endif  // HTTP_SERVER_WEBSOCKET_SESSION_H_
