/*
 * Drives one connection as a chain of asynchronous steps: read a header, read the body, dispatch,
 * write the answer, then start over or close. Completion callbacks hold a shared_ptr to the
 * session, so it lives while an operation is pending and is destroyed once a step starts nothing
 * new. The flags reading_, watching_ and stopping_ tell a stop, a time-out and a finished handler
 * what is in progress; they are plain fields because they are touched on the strand alone. Slow
 * handlers run on a pool and post their answer back to the strand.
 */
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
// Bytes asked for by one read outside the parser.
constexpr std::size_t kReadChunk = 4096;
// What a connection may send ahead while its handler runs; beyond it the
// session stops reading until the answer is out.
constexpr std::size_t kReadAheadLimit = std::size_t{64} * 1024;

// Verbs other than GET and POST match no route, so HEAD on a GET route is answered 405.
bool MethodMatches(Method method, http::verb verb) {
  return (method == Method::kGet && verb == http::verb::get) ||
         (method == Method::kPost && verb == http::verb::post);
}

const char* MethodName(Method method) { return method == Method::kGet ? "GET" : "POST"; }

}  // namespace

// strand_ is a copy of the executor because stream_ is moved away on an upgrade.
HttpSession::HttpSession(tcp::socket socket, const ServerContext& context,
                         ConnectionSlots::Slot slot)
    : stream_(std::move(socket)),
      request_reader_(stream_, timed_out_),
      strand_(stream_.get_executor()),
      context_(context),
      slot_(std::move(slot)),
      read_deadline_(strand_) {}

HttpSession::~HttpSession() { context_.registry.Remove(this); }

// Registration needs shared_from_this(), which does not work until a shared_ptr owns the session,
// so it cannot move into the constructor.
void HttpSession::Start() {
  context_.registry.Add(this, shared_from_this());
  net::dispatch(strand_, [self = shared_from_this()] { self->ReadRequest(); });
}

// Posting keeps the flags on the strand. The connection is closed at once only while a read is
// pending; a running handler or a write is left to finish, and the next ReadRequest() then sees
// stopping_ and closes.
void HttpSession::Shutdown() {
  net::post(strand_, [self = shared_from_this()] {
    self->stopping_ = true;
    if (self->cancelled_) self->cancelled_->store(true);
    if (self->reading_) self->Close();
  });
}

void HttpSession::ReadRequest() {
  // An answer that was in progress when the stop came ends up here.
  if (stopping_) return Close();
  // Every request but a connection's first follows an answer.
  const bool kept_alive = parser_.has_value();
  // A parser serves a single message, so every request gets a new one, and the body limit has to
  // be set on it again.
  parser_.emplace();
  parser_->body_limit(kMaxBodyBytes);
  // Bytes may already be buffered, from a pipelined request or from WatchPeer(); waiting for more
  // could then stall on a request that has fully arrived. A connection's first request skips the
  // idle wait and is timed by the header limit.
  if (kept_alive && buffer_.size() == 0) return AwaitRequest();
  ReadHeader();
}

void HttpSession::AwaitRequest() {
  reading_ = true;
  ArmReadDeadline(context_.limits.idle_timeout);
  // Reads into buffer_ without the parser, so the header time-out starts once the first bytes of
  // the request are here.
  stream_.async_read_some(buffer_.prepare(kReadChunk),
                          [self = shared_from_this()](beast::error_code error, std::size_t n) {
                            self->reading_ = false;
                            // Called to disarm the deadline and clear the flag; the result does
                            // not matter, as any error closes.
                            self->TakeTimedOut();
                            self->buffer_.commit(n);
                            // Idle for too long, or closed by the peer: there is nothing to answer.
                            if (error) return self->Close();
                            self->ReadHeader();
                          });
}

void HttpSession::ReadHeader() {
  // A stop may run after a read has finished but before its callback does, when closing no longer
  // makes that read fail.
  if (stopping_) return Close();
  reading_ = true;
  ArmReadDeadline(context_.limits.header_timeout);
  http::async_read_header(
      request_reader_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnHeader(error); });
}

void HttpSession::OnHeader(beast::error_code error) {
  reading_ = false;
  const bool timed_out = TakeTimedOut();
  if (error) return OnReadFailed(error, timed_out);
  if (parser_->is_done()) {
    // release() empties the message but leaves parser_ engaged, which is how ReadRequest() knows
    // that a request came before.
    WireRequest request = parser_->release();
    return Dispatch(request);
  }
  const WireRequest& head = parser_->get();
  // Interim answers do not exist in HTTP/1.0. A declared length over the limit has already failed
  // the header read, so such a client gets 413 and no invitation to send.
  if (head.version() == 11 && beast::iequals(head[http::field::expect], "100-continue")) {
    // Static because the write outlives this call; the -1 leaves out the terminating NUL.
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
  ArmReadDeadline(context_.limits.body_read_timeout);
  // Reads one piece at a time and arms the deadline anew for each, so the time-out bounds the gap
  // between pieces and not the whole upload.
  http::async_read_some(request_reader_, buffer_, *parser_,
                        [self = shared_from_this()](beast::error_code error, std::size_t) {
                          self->OnBodyRead(error);
                        });
}

void HttpSession::OnBodyRead(beast::error_code error) {
  reading_ = false;
  const bool timed_out = TakeTimedOut();
  if (error) return OnReadFailed(error, timed_out);
  if (!parser_->is_done()) return ReadBody();
  WireRequest request = parser_->release();
  Dispatch(request);
}

void HttpSession::OnReadFailed(beast::error_code error, bool timed_out) {
  if (timed_out) {
    // A connection that stayed silent is closed without an answer, whereas one that sent, say,
    // "GET /te" gets 408.
    const bool request_started = parser_->got_some() || buffer_.size() > 0;
    context_.logger.Log(LogLevel::kDebug, request_started ? "a request timed out"
                                                          : "a connection sent no request in time");
    if (request_started && !stopping_) return AnswerAndClose(408);
    return Close();
  }
  // All Beast HTTP errors share one category, so any enumerator can supply it; socket errors fall
  // outside. The two exceptions mean the input ended, between messages or inside one, and are not
  // malformed requests.
  const bool unreadable_request =
      error.category() == http::make_error_code(http::error::bad_target).category() &&
      error != http::error::end_of_stream && error != http::error::partial_message;
  if (unreadable_request && !stopping_) {
    context_.logger.Log(LogLevel::kDebug, "unreadable request (" + error.message() + ")");
    int code = 400;
    if (error == http::error::body_limit) code = 413;
    if (error == http::error::header_limit) code = 431;
    return AnswerAndClose(code);
  }
  Close();
}

// No complete request exists to copy from, so the version is fixed at 1.1 and the connection is
// marked as closing.
void HttpSession::AnswerAndClose(int code) {
  WireResponse response;
  response.version(11);
  response.result(static_cast<unsigned>(code));
  response.keep_alive(false);
  response.set(http::field::server, context_.server_name);
  response.prepare_payload();
  Send(std::move(response), AfterAnswer::kDrainAndClose);
}

void HttpSession::ArmReadDeadline(std::chrono::milliseconds timeout) {
  timed_out_ = false;
  read_deadline_.Arm(timeout, [self = shared_from_this()] {
    // Set before the cancel, so that the aborted read's callback can tell a time-out from other
    // cancellations.
    self->timed_out_ = true;
    self->stream_.cancel();
  });
}

bool HttpSession::TakeTimedOut() {
  // Disarming first keeps a late expiry from cancelling whatever read comes next.
  read_deadline_.Disarm();
  return std::exchange(timed_out_, false);
}

void HttpSession::Dispatch(WireRequest& request) {
  const beast::string_view target = request.target();
  // Without a '?' find() returns npos and substr() takes the whole target; "/text?x=1" gives
  // "/text". The path is a copy because target points into request, which is moved from below.
  const std::string path(target.substr(0, target.find('?')));

  const AfterAnswer after = request.keep_alive() ? AfterAnswer::kReadNext : AfterAnswer::kClose;
  if (const WebSocketCallbacks* callbacks = context_.router.FindWebSocket(path)) {
    if (!beast::websocket::is_upgrade(request)) {
      return Send(MakeResponse(request, 400, ""), after);
    }
    // The slot moves along with the socket, so the connection still counts against the cap. After
    // this the session must not touch stream_; it starts nothing more and is released.
    std::make_shared<WebSocketSession>(std::move(stream_), context_, *callbacks, std::move(slot_))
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
  // Quick handlers run right here on the strand and get a null cancellation mark, since a stop or
  // a peer's close could not be noticed meanwhile.
  if (route->quick) return Send(CallHandler(path, route->handler, request, nullptr), after);
  StartHandler(path, route->handler, std::move(request), after);
}

void HttpSession::StartHandler(const std::string& path, const HttpHandler& handler,
                               WireRequest request, AfterAnswer after) {
  // One mark per request, starting from stopping_: a stop that ran earlier found no mark to set,
  // and the pool then answers 503 without calling the handler.
  cancelled_ = std::make_shared<std::atomic<bool>>(stopping_);
  after_handler_ = after;
  net::post(context_.handlers,
            [self = shared_from_this(), path, &handler, request = std::move(request),
             cancelled = std::shared_ptr<const std::atomic<bool>>(cancelled_)]() mutable {
              // A request whose answer can no longer be delivered is not started.
              WireResponse response = cancelled->load() ? self->MakeResponse(request, 503, "")
                                                        : self->CallHandler(path, handler, request,
                                                                            std::move(cancelled));
              net::post(self->strand_, [self, response = std::move(response)]() mutable {
                self->OnHandlerDone(std::move(response));
              });
            });
  // OnHandlerDone() cannot run before this, because the current step still occupies the strand.
  WatchPeer();
}

void HttpSession::WatchPeer() {
  // Checked before reading, so the buffer may pass the limit by up to one chunk: at 65535 bytes
  // another 4096 can still arrive. Once reading stops, a peer that leaves goes unnoticed until the
  // answer is written.
  if (buffer_.size() >= kReadAheadLimit) return;
  watching_ = true;
  stream_.async_read_some(buffer_.prepare(kReadChunk), [self = shared_from_this()](
                                                           beast::error_code error, std::size_t n) {
    self->watching_ = false;
    // These bytes belong to the next request and are picked up by ReadRequest().
    self->buffer_.commit(n);
    if (self->handler_answer_) {
      WireResponse answer = std::move(*self->handler_answer_);
      self->handler_answer_.reset();
      // A peer that ended its side while the handler ran still gets the
      // answer; nothing more can come from it.
      const bool peer_ended = error && error != net::error::operation_aborted;
      return self->Send(std::move(answer), peer_ended ? AfterAnswer::kClose : self->after_handler_);
    }
    if (!error) return self->WatchPeer();
    self->context_.logger.Log(LogLevel::kDebug, "the peer left while its request was handled");
    // No further read is started, so the handler's eventual answer goes out directly from
    // OnHandlerDone().
    if (self->cancelled_) self->cancelled_->store(true);
  });
}

void HttpSession::OnHandlerDone(WireResponse response) {
  cancelled_.reset();
  if (!watching_) return Send(std::move(response), after_handler_);
  // The pending read ends first; its completion sends the answer.
  handler_answer_ = std::move(response);
  // The watch must end before the next request is read, or two reads would use buffer_ at once. If
  // it has already completed, its queued callback still finds the answer and sends it.
  stream_.cancel();
}

HttpSession::WireResponse HttpSession::CallHandler(
    const std::string& path, const HttpHandler& handler, WireRequest& request,
    std::shared_ptr<const std::atomic<bool>> cancelled) const {
  Response answer;
  const bool completed = RunGuarded(
      context_.logger, [&path] { return "the handler of " + path; },
      [&] {
        // The body is moved out of the request; the MakeResponse() calls below need just its
        // version and keep-alive setting.
        answer = handler(http_server::Request{std::move(request.body()), std::move(cancelled)});
      });
  if (!completed) return MakeResponse(request, 500, "");
  // A status such as 1000 is logged and replaced by 500.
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
  // Has to follow version(), which decides how keep-alive is expressed in the headers; likewise
  // prepare_payload() must follow the body, whose length it records.
  response.keep_alive(request.keep_alive());
  response.set(http::field::server, context_.server_name);
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

void HttpSession::Send(WireResponse response, AfterAnswer after) {
  // The write refers to the message until it completes, so it is kept in a member and one answer
  // is written at a time.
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
    // Tells the client the answer is complete while its remaining bytes are still accepted;
    // closing with unread input could reset the connection and lose the answer.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // Set once for the whole drain and not renewed per read, so a peer that keeps sending is cut
    // off after three seconds.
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

// May run twice: closing aborts a pending read, whose callback calls this again. Shutdown errors
// are therefore ignored.
void HttpSession::Close() {
  read_deadline_.Disarm();
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream_.close();
}

}  // namespace http_server
