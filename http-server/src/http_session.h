#ifndef HTTP_SERVER_HTTP_SESSION_H_
#define HTTP_SERVER_HTTP_SESSION_H_

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "connection_registry.h"
#include "server_context.h"

namespace http_server {

// One accepted TCP connection speaking HTTP/1.1: reads requests one after
// another, answers each through the router, and hands the socket over to a
// WebSocket session on an upgrade request for a WebSocket route. All of its
// work runs on the socket's strand.
class HttpSession final : public Closable, public std::enable_shared_from_this<HttpSession> {
 public:
  // `socket` must use a strand executor.
  HttpSession(boost::asio::ip::tcp::socket socket, const ServerContext& context);
  ~HttpSession();

  void Start();
  void Shutdown() override;

 private:
  using WireRequest = boost::beast::http::request<boost::beast::http::string_body>;
  using WireResponse = boost::beast::http::response<boost::beast::http::string_body>;
  // What follows an answer.
  enum class AfterAnswer { kReadNext, kClose, kDrainAndClose };

  void ReadRequest();
  // Sends the interim 100 answer when the client waits for it, then reads
  // the body.
  void OnHeader(boost::beast::error_code error);
  void ReadBody();
  void OnRead(boost::beast::error_code error);
  // Answers a request that could not be read (400, 413 or 431).
  void AnswerUnreadable(boost::beast::error_code error);
  // Answers `request` through the router, or hands the connection to a
  // WebSocket session.
  void Dispatch(WireRequest& request);
  WireResponse CallHandler(const std::string& path, const HttpHandler& handler,
                           WireRequest& request);
  WireResponse MakeResponse(const WireRequest& request, int code, std::string body) const;
  void Send(WireResponse response, AfterAnswer after);
  void OnWrite(AfterAnswer after, boost::beast::error_code error);
  // Closes the sending side and discards what the peer still sends, so that
  // an error answer reaches a client that is still writing its request.
  void DrainAndClose();
  void Close();

  boost::beast::tcp_stream stream_;      // moved out on a WebSocket upgrade
  boost::asio::any_io_executor strand_;  // the socket's strand, kept past an upgrade
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  WireResponse response_;            // the answer being written
  std::array<char, 16384> discard_;  // receives what DrainAndClose throws away
  const ServerContext& context_;
  bool reading_ = false;   // a read that a stop may cancel is pending
  bool stopping_ = false;  // Shutdown() was called: no further request is read
};

}  // namespace http_server

#endif  // HTTP_SERVER_HTTP_SESSION_H_
