#ifndef HTTP_SERVER_APP_H_
#define HTTP_SERVER_APP_H_

// A small HTTP/1.1 and WebSocket server.
//
//   http_server::App app;
//   app.QuickRoute("/api/status", http_server::HandleStatus);       // GET
//   app.Route("/api/echo", http_server::Method::kPost,
//             [](const http_server::Request& request) {
//               return http_server::Response{200, request.body};
//             });
//   http_server::WebSocketCallbacks stream;
//   stream.on_open = [&](http_server::WebSocketConnection& connection) { ... };
//   stream.on_message = [&](http_server::WebSocketConnection& connection,
//                           const std::string& message, bool is_binary) {
//     connection.SendBinary(reply);
//   };
//   stream.on_close = [&](http_server::WebSocketConnection& connection,
//                         const std::string& reason) { ... };
//   app.WebSocket("/stream/", std::move(stream));
//   app.SetLogLevel(http_server::LogLevel::kError).SetPort(17202).SetServerName("");
//   app.SetConcurrency(4).Run();   // blocks until SIGINT, SIGTERM or Stop()
//
// Routes match the request path exactly (a query string is ignored): an
// unknown path gets 404, a known one with another method 405. Request bodies
// and WebSocket messages are limited to kMaxBodyBytes (413, or close code
// 1009, beyond it); a text message that is not UTF-8 closes its connection
// with code 1007. Connections are kept alive as HTTP/1.1 asks; a client that
// sends "Expect: 100-continue" gets the interim answer.
//
// Threads: network threads read, write and run quick routes; handler threads
// run the other routes' handlers and the WebSocket callbacks, so a slow
// handler holds up neither other connections' reading nor the quick routes.
// A connection's requests are answered in order, one at a time.
//
// Limits (ConnectionLimits, set below): a request's header must arrive in
// time (else 408 once the request has begun, or closing when nothing came), a
// body read must bring data in time (else 408), an idle kept-alive connection
// is closed, a silent WebSocket connection is pinged and then closed with
// code 1001, and connections beyond the cap get 503 with "Connection: close".
//
// In tests: SetBindAddress("127.0.0.1").SetPort(0), call Run() on a thread,
// WaitForListening() for the bound port, and Stop() then join.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "http_server/connection_limits.h"
#include "http_server/http_route.h"
#include "http_server/log_level.h"
#include "http_server/websocket_route.h"

namespace http_server {

class Logger;
class Router;

// Largest request body and largest WebSocket message accepted.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024 * 1024;

class App {
 public:
  // Defaults: log level Info, port 80, bind address "0.0.0.0", server name
  // empty, one handler thread, the limits of ConnectionLimits.
  App();
  // REQUIRES: Run() is not executing.
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Registers a handler for `path` answering GET (first form) or `method`;
  // it runs on a handler thread. Throws std::invalid_argument when `path`
  // already has a route. REQUIRES: Run() has not been called.
  App& Route(const std::string& path, HttpHandler handler);
  App& Route(const std::string& path, Method method, HttpHandler handler);
  // Registers a quick route answering GET: its handler is cheap, never
  // blocks, and runs at once on the connection's network thread, so it is
  // answered while every handler thread is busy. Same requirements as Route.
  App& QuickRoute(const std::string& path, HttpHandler handler);
  // Registers a WebSocket route: a GET upgrade request on `path` opens a
  // connection; a GET without upgrade gets 400. Same requirements as Route.
  App& WebSocket(const std::string& path, WebSocketCallbacks callbacks);

  // Configuration, each taking effect at Run(). Safe to call before Run() only.
  App& SetLogLevel(LogLevel level);
  App& SetPort(std::uint16_t port);  // 0 picks a free port
  App& SetBindAddress(std::string address);
  App& SetServerName(std::string name);  // the Server header's value
  // The number of handler threads and of network threads. Throws
  // std::invalid_argument for 0.
  App& SetConcurrency(std::uint16_t threads);
  // The limits, each defaulting to ConnectionLimits' value; each throws
  // std::invalid_argument for 0 or less.
  App& SetHeaderTimeout(std::chrono::milliseconds timeout);         // 10 s
  App& SetBodyReadTimeout(std::chrono::milliseconds timeout);       // 30 s
  App& SetIdleTimeout(std::chrono::milliseconds timeout);           // 60 s
  App& SetWebSocketIdleTimeout(std::chrono::milliseconds timeout);  // 60 s
  App& SetWebSocketPingTimeout(std::chrono::milliseconds timeout);  // 60 s
  App& SetMaxConnections(std::size_t connections);                  // 1000

  // Listens and serves until SIGINT, SIGTERM or Stop(). First raises the
  // process's soft limit on open files to what the connection cap needs (up
  // to the hard limit; a warning when out of reach). On stop it accepts no
  // more connections, marks the request of every running handler cancelled,
  // closes every open connection (WebSocket peers get close code 1001, each
  // close callback runs) and returns once they are gone and every handler has
  // returned, or after a grace period of a few seconds, whichever is first. A
  // handler still running then goes on on its thread after Run() returns
  // (what it uses must outlive it; what the server owns does); work that has
  // not started is dropped. Throws boost::system::system_error (a
  // std::runtime_error) when the address cannot be bound.
  // REQUIRES: called at most once per App.
  void Run();

  // Makes Run() return as above; before Run() it makes Run() stop as soon as
  // it listens. Safe from any thread, including handlers.
  void Stop();

  // Blocks until Run() listens and returns the bound port, or returns 0 when
  // Run() has already ended without listening.
  std::uint16_t WaitForListening();

 private:
  enum class RunState { kNotListening, kListening, kEnded };

  void SetRunState(RunState state, std::uint16_t port);
  void WaitForStopRequest();

  // Shared with the run, which may outlive a Run() that stopped waiting.
  std::shared_ptr<Router> router_;
  std::shared_ptr<Logger> logger_;
  std::uint16_t port_ = 80;
  std::string bind_address_ = "0.0.0.0";
  std::string server_name_;
  std::uint16_t concurrency_ = 1;
  ConnectionLimits limits_;

  std::mutex run_mutex_;  // guards the three fields below
  std::condition_variable run_changed_;
  RunState run_state_ = RunState::kNotListening;
  std::uint16_t bound_port_ = 0;
  bool stop_requested_ = false;
};

}  // namespace http_server

#endif  // HTTP_SERVER_APP_H_
