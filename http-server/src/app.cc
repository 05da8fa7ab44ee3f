/*
 * Implements the server's life cycle: the setters collect routes and settings, and Run() turns
 * them into a listener, network threads and a handler pool, then blocks until a stop is requested.
 * Stop(), also called by the signal handler, only sets a flag under run_mutex_; the thread inside
 * Run() does the actual shutdown. The same mutex and condition variable publish the run state and
 * bound port to WaitForListening().
 */
#include "http_server/app.h"

#include <chrono>
#include <csignal>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>

#include "descriptor_limit.h"
#include "event_loop.h"
#include "handler_pool.h"
#include "listener.h"
#include "logger.h"
#include "router.h"
#include "server_run.h"

namespace http_server {
namespace net = boost::asio;

namespace {

// How long a stop waits for open connections and running handlers.
constexpr std::chrono::seconds kStopGrace(4);

// Joins the network threads when Run() leaves, stopping the loop first when
// it leaves by an exception.
class WorkerJoiner {
 public:
  // Records how many exceptions are already in flight, so the destructor reacts only to one thrown
  // after this point, even if Run() is called during another unwinding.
  WorkerJoiner(net::io_context& io_context, std::vector<std::thread>& workers)
      : io_context_(io_context), workers_(workers), exceptions_(std::uncaught_exceptions()) {}
  ~WorkerJoiner() {
    // During unwinding the work guard still exists, so without this the event loops would not end
    // and the joins would block.
    if (std::uncaught_exceptions() > exceptions_) io_context_.stop();
    for (std::thread& worker : workers_) worker.join();
  }

 private:
  net::io_context& io_context_;
  std::vector<std::thread>& workers_;
  int exceptions_;
};

// Throws before the setter assigns, so a rejected value leaves the earlier limit in place.
std::chrono::milliseconds Positive(std::chrono::milliseconds timeout) {
  if (timeout.count() <= 0) throw std::invalid_argument("a time-out must be positive");
  return timeout;
}

}  // namespace

App::App()
    : router_(std::make_shared<Router>()), logger_(std::make_shared<Logger>(LogLevel::kInfo)) {}

App::~App() = default;

App& App::Route(const std::string& path, HttpHandler handler) {
  return Route(path, Method::kGet, std::move(handler));
}

App& App::Route(const std::string& path, Method method, HttpHandler handler) {
  router_->AddHttp(path, method, std::move(handler), /*quick=*/false);
  return *this;
}

App& App::QuickRoute(const std::string& path, HttpHandler handler) {
  router_->AddHttp(path, Method::kGet, std::move(handler), /*quick=*/true);
  return *this;
}

App& App::WebSocket(const std::string& path, WebSocketCallbacks callbacks) {
  router_->AddWebSocket(path, std::move(callbacks));
  return *this;
}

App& App::SetLogLevel(LogLevel level) {
  logger_->SetThreshold(level);
  return *this;
}

App& App::SetPort(std::uint16_t port) {
  port_ = port;
  return *this;
}

App& App::SetBindAddress(std::string address) {
  bind_address_ = std::move(address);
  return *this;
}

App& App::SetServerName(std::string name) {
  server_name_ = std::move(name);
  return *this;
}

App& App::SetConcurrency(std::uint16_t threads) {
  if (threads == 0) throw std::invalid_argument("the server needs at least one worker thread");
  concurrency_ = threads;
  return *this;
}

App& App::SetHeaderTimeout(std::chrono::milliseconds timeout) {
  limits_.header_timeout = Positive(timeout);
  return *this;
}

App& App::SetBodyReadTimeout(std::chrono::milliseconds timeout) {
  limits_.body_read_timeout = Positive(timeout);
  return *this;
}

App& App::SetIdleTimeout(std::chrono::milliseconds timeout) {
  limits_.idle_timeout = Positive(timeout);
  return *this;
}

App& App::SetWebSocketIdleTimeout(std::chrono::milliseconds timeout) {
  limits_.websocket_idle_timeout = Positive(timeout);
  return *this;
}

App& App::SetWebSocketPingTimeout(std::chrono::milliseconds timeout) {
  limits_.websocket_ping_timeout = Positive(timeout);
  return *this;
}

App& App::SetMaxConnections(std::size_t connections) {
  if (connections == 0) throw std::invalid_argument("the server must allow a connection");
  limits_.max_connections = connections;
  return *this;
}

void App::Run() {
  // Marks the run ended however Run() leaves, so WaitForListening() returns.
  struct EndMark {
    // Declared first and therefore destroyed last, after the network threads are joined. It also
    // covers a failed bind, where a waiting thread gets port 0.
    App& app;
    ~EndMark() { app.SetRunState(RunState::kEnded, 0); }
  } end_mark{*this};

  RaiseDescriptorLimit(limits_.max_connections + kDescriptorMargin, *logger_);
  // Shared ownership, because a handler that outlasts the grace period still uses the run after
  // this function returns.
  const auto run =
      std::make_shared<ServerRun>(router_, logger_, server_name_, limits_, concurrency_);
  const net::ip::tcp::endpoint endpoint(net::ip::make_address(bind_address_), port_);
  auto listener = std::make_shared<Listener>(run->io_context, endpoint, run->context, run->slots);
  // The strand serialises the signal wait with the cancel posted during shutdown, as a signal_set
  // must not be used from two threads at once. Cancelling completes the wait with an error, which
  // is not taken as a stop request.
  net::signal_set signals(net::make_strand(run->io_context), SIGINT, SIGTERM);
  signals.async_wait([this](const boost::system::error_code& error, int) {
    if (!error) Stop();
  });
  listener->Start();

  HandlerPool handler_pool(run->handlers, concurrency_, *logger_, run);
  // Keeps the event loops running while there is nothing to do, until the reset at the end of this
  // function.
  auto work = net::make_work_guard(run->io_context);
  std::vector<std::thread> workers;
  // Declared after the objects the network threads use, so the threads are joined before those are
  // destroyed.
  WorkerJoiner joiner(run->io_context, workers);
  for (std::uint16_t i = 0; i < concurrency_; ++i) {
    workers.emplace_back(RunEventLoop, std::ref(run->io_context), std::ref(*logger_));
  }
  logger_->Log(LogLevel::kInfo, "listening on " + bind_address_ + ":" +
                                    std::to_string(listener->Port()) + " with " +
                                    std::to_string(concurrency_) + " worker threads");
  // Reports the listener's port rather than port_, which may be 0 to request a free one.
  SetRunState(RunState::kListening, listener->Port());

  // Returns at once if Stop() came before Run(), since the flag is not cleared.
  WaitForStopRequest();
  logger_->Log(LogLevel::kInfo, "stopping");
  // One deadline spans both waits: if the connections take 3 of the 4 seconds to close, the
  // handlers have 1 left.
  const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  // Accepting ends before the open connections are shut down, so that new ones do not keep
  // arriving meanwhile.
  listener->Stop();
  // The pending signal wait counts as work and would keep the event loops from finishing.
  net::post(signals.get_executor(), [&signals] { signals.cancel(); });
  run->registry.ShutdownAll();
  if (!run->registry.WaitUntilEmpty(kStopGrace)) {
    logger_->Log(LogLevel::kWarning, "connections still open after the stop grace period");
    // Abandons the remaining network operations so that the threads can be joined.
    run->io_context.stop();
  }
  if (!handler_pool.Stop(deadline)) {
    logger_->Log(LogLevel::kWarning, "handlers still running after the stop grace period");
  }
  // With the guard gone the loops end once out of work, and joiner then waits for their threads.
  work.reset();
}

void App::Stop() {
  std::lock_guard<std::mutex> lock(run_mutex_);
  stop_requested_ = true;
  run_changed_.notify_all();
}

std::uint16_t App::WaitForListening() {
  std::unique_lock<std::mutex> lock(run_mutex_);
  // Waits for any state other than the initial one, so it also returns, with 0, when called after
  // the run has ended.
  run_changed_.wait(lock, [this] { return run_state_ != RunState::kNotListening; });
  return run_state_ == RunState::kListening ? bound_port_ : 0;
}

// State and port change under one lock, so a waiter cannot see kListening with an outdated port.
void App::SetRunState(RunState state, std::uint16_t port) {
  std::lock_guard<std::mutex> lock(run_mutex_);
  run_state_ = state;
  bound_port_ = port;
  run_changed_.notify_all();
}

void App::WaitForStopRequest() {
  std::unique_lock<std::mutex> lock(run_mutex_);
  run_changed_.wait(lock, [this] { return stop_requested_; });
}

}  // namespace http_server
