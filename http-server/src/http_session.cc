#include "http_session.h"

#include <chrono>
#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "http_server/app.h"
#include "run_guarded.h"
#include "websocket_session.h"

namespace http_server {
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// How long an error answer waits for the peer to stop sending.
constexpr std::chrono::seconds kDrainTime(3);

bool MethodMatches(Method method, http::verb verb) {
  return (method == Method::kGet && verb == http::verb::get) ||
         (method == Method::kPost && verb == http::verb::post);
}

const char* MethodName(Method method) { return method == Method::kGet ? "GET" : "POST"; }

}  // namespace

HttpSession::HttpSession(tcp::socket socket, const ServerContext& context)
    : stream_(std::move(socket)), strand_(stream_.get_executor()), context_(context) {}

HttpSession::~HttpSession() { context_.registry.Remove(this); }

void HttpSession::Start() {
  context_.registry.Add(this, shared_from_this());
  net::dispatch(strand_, [self = shared_from_this()] { self->ReadRequest(); });
}

void HttpSession::Shutdown() {
  net::post(strand_, [self = shared_from_this()] {
    self->stopping_ = true;
    if (self->reading_) self->Close();
  });
}

void HttpSession::ReadRequest() {
  if (stopping_) return Close();
  parser_.emplace();
  parser_->body_limit(kMaxBodyBytes);
  reading_ = true;
  http::async_read_header(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnHeader(error); });
}

void HttpSession::OnHeader(beast::error_code error) {
  reading_ = false;
  if (error) return OnRead(error);
  const WireRequest& head = parser_->get();
  if (head.version() == 11 && beast::iequals(head[http::field::expect], "100-continue")) {
    static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    return net::async_write(stream_, net::buffer(kContinue, sizeof kContinue - 1),
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (error) return self->Close();
                              self->ReadBody();
                            });
  }
  ReadBody();
}

void HttpSession::ReadBody() {
  if (stopping_) return Close();
  reading_ = true;
  http::async_read(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
}

void HttpSession::OnRead(beast::error_code error) {
  reading_ = false;
  if (!error) {
    WireRequest request = parser_->release();
    return Dispatch(request);
  }
  const bool unreadable_request =
      error.category() == http::make_error_code(http::error::bad_target).category() &&
      error != http::error::end_of_stream && error != http::error::partial_message;
  if (unreadable_request && !stopping_) return AnswerUnreadable(error);
  Close();
}

void HttpSession::AnswerUnreadable(beast::error_code error) {
  int code = 400;
  if (error == http::error::body_limit) code = 413;
  if (error == http::error::header_limit) code = 431;
  context_.logger.Log(LogLevel::kDebug, "unreadable request (" + error.message() + ")");
  WireResponse response;
  response.version(11);
  response.result(code);
  response.keep_alive(false);
  response.set(http::field::server, context_.server_name);
  response.prepare_payload();
  Send(std::move(response), AfterAnswer::kDrainAndClose);
}

void HttpSession::Dispatch(WireRequest& request) {
  const beast::string_view target = request.target();
  const std::string path(target.substr(0, target.find('?')));

  const AfterAnswer after = request.keep_alive() ? AfterAnswer::kReadNext : AfterAnswer::kClose;
  if (const WebSocketCallbacks* callbacks = context_.router.FindWebSocket(path)) {
    if (!beast::websocket::is_upgrade(request)) {
      return Send(MakeResponse(request, 400, ""), after);
    }
    std::make_shared<WebSocketSession>(std::move(stream_), context_, *callbacks)
        ->Start(std::move(request));
    return;
  }

  const HttpRoute* route = context_.router.FindHttp(path);
  if (route == nullptr) return Send(MakeResponse(request, 404, ""), after);
  if (!MethodMatches(route->method, request.method())) {
    WireResponse response = MakeResponse(request, 405, "");
    response.set(http::field::allow, MethodName(route->method));
    return Send(std::move(response), after);
  }
  Send(CallHandler(path, route->handler, request), after);
}

HttpSession::WireResponse HttpSession::CallHandler(const std::string& path,
                                                   const HttpHandler& handler,
                                                   WireRequest& request) {
  Response answer;
  const bool completed = RunGuarded(
      context_.logger, [&path] { return "the handler of " + path; },
      [&] {
        answer = handler(http_server::Request{std::move(request.body()), nullptr});
      });
  if (!completed) return MakeResponse(request, 500, "");
  if (answer.code < 100 || answer.code > 599) {
    context_.logger.Log(LogLevel::kError, "the handler of " + path + " answered the status " +
                                              std::to_string(answer.code));
    return MakeResponse(request, 500, "");
  }
  return MakeResponse(request, answer.code, std::move(answer.body));
}

HttpSession::WireResponse HttpSession::MakeResponse(const WireRequest& request, int code,
                                                    std::string body) const {
  WireResponse response;
  response.version(request.version());
  response.result(static_cast<unsigned>(code));
  response.keep_alive(request.keep_alive());
  response.set(http::field::server, context_.server_name);
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

void HttpSession::Send(WireResponse response, AfterAnswer after) {
  response_ = std::move(response);
  http::async_write(stream_, response_,
                    [self = shared_from_this(), after](beast::error_code error, std::size_t) {
                      self->OnWrite(after, error);
                    });
}

void HttpSession::OnWrite(AfterAnswer after, beast::error_code error) {
  response_ = {};
  if (error || after == AfterAnswer::kClose) return Close();
  if (after == AfterAnswer::kDrainAndClose) {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kDrainTime);
    return DrainAndClose();
  }
  ReadRequest();
}

void HttpSession::DrainAndClose() {
  reading_ = true;  // nothing is lost when a stop cuts the drain short
  stream_.async_read_some(net::buffer(discard_),
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                            if (error) return self->Close();
                            self->DrainAndClose();
                          });
}

void HttpSession::Close() {
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream_.close();
}

}  // namespace http_server
