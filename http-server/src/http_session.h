#ifndef HTTP_SERVER_HTTP_SESSION_H_
#define HTTP_SERVER_HTTP_SESSION_H_

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "connection_registry.h"
#include "connection_slots.h"
#include "deadline.h"
#include "router.h"
#include "server_context.h"
#include "stoppable_read_stream.h"

namespace http_server {

// One accepted TCP connection speaking HTTP/1.1: reads requests one after
// another, answers each through the router, and hands the socket over to a
// WebSocket session on an upgrade request for a WebSocket route. All of its
// work runs on the socket's strand, except the handlers of routes that are
// not quick, which run on the handler pool while the session watches for the
// peer closing. Reads are timed by the context's limits.
class HttpSession final : public Closable, public std::enable_shared_from_this<HttpSession> {
 public:
  // `socket` must use a strand executor; `slot` is the connection's place
  // under the connection cap.
  HttpSession(boost::asio::ip::tcp::socket socket, const ServerContext& context,
              ConnectionSlots::Slot slot);
  ~HttpSession();

  void Start();
  // Stops reading requests and marks a running handler's request cancelled.
  void Shutdown() override;

 private:
  using WireRequest = boost::beast::http::request<boost::beast::http::string_body>;
  using WireResponse = boost::beast::http::response<boost::beast::http::string_body>;
  // What follows an answer.
  enum class AfterAnswer { kReadNext, kClose, kDrainAndClose };

  void ReadRequest();
  // Waits on a kept-alive connection for the first byte of the next request.
  void AwaitRequest();
  void ReadHeader();
  // Sends the interim 100 answer when the client waits for it, then reads
  // the body.
  void OnHeader(boost::beast::error_code error);
  void ReadBody();
  void OnBodyRead(boost::beast::error_code error);
  // Ends a request that could not be read: an answer where one is due (400,
  // 408, 413 or 431), else just closing.
  void OnReadFailed(boost::beast::error_code error, bool timed_out);
  void AnswerAndClose(int code);
  // Arms the read deadline: when it expires the pending read is cancelled and
  // reports the time-out through TakeTimedOut().
  void ArmReadDeadline(std::chrono::milliseconds timeout);
  bool TakeTimedOut();
  // Answers `request` through the router, or hands the connection to a
  // WebSocket session.
  void Dispatch(WireRequest& request);
  // Runs a handler on the handler pool; the answer comes back through
  // OnHandlerDone.
  void StartHandler(const std::string& path, const HttpHandler& handler, WireRequest request,
                    AfterAnswer after);
  // Reads ahead while a handler runs, to see the peer close.
  void WatchPeer();
  void OnHandlerDone(WireResponse response);
  WireResponse CallHandler(const std::string& path, const HttpHandler& handler,
                           WireRequest& request,
                           std::shared_ptr<const std::atomic<bool>> cancelled) const;
  WireResponse MakeResponse(const WireRequest& request, int code, std::string body) const;
  void Send(WireResponse response, AfterAnswer after);
  void OnWrite(AfterAnswer after, boost::beast::error_code error);
  // Closes the sending side and discards what the peer still sends, so that
  // an error answer reaches a client that is still writing its request.
  void DrainAndClose();
  void Close();

  boost::beast::tcp_stream stream_;      // moved out on a WebSocket upgrade
  StoppableReadStream request_reader_;   // reads of stream_ that a timed-out read ends
  boost::asio::any_io_executor strand_;  // the socket's strand, kept past an upgrade
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  WireResponse response_;            // the answer being written
  std::array<char, 16384> discard_;  // receives what DrainAndClose throws away
  const ServerContext context_;
  ConnectionSlots::Slot slot_;
  Deadline read_deadline_;
  bool timed_out_ = false;  // the read deadline expired during the pending read
  bool reading_ = false;    // a read that a stop may cancel is pending
  bool stopping_ = false;   // Shutdown() was called: no further request is read
  // While a handler of the pool runs: its request's mark, what follows its
  // answer, and the answer once it is back while the peer watch is pending.
  std::shared_ptr<std::atomic<bool>> cancelled_;
  AfterAnswer after_handler_ = AfterAnswer::kClose;
  std::optional<WireResponse> handler_answer_;
  bool watching_ = false;  // a read of WatchPeer() is pending
};

}  // namespace http_server

#endif  // HTTP_SERVER_HTTP_SESSION_H_
