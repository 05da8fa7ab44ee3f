/*
 * Checks how slow handlers affect the rest of the server: quick routes while the handler threads
 * are blocked, cancellation, requests queued behind a running one, and a stop that a handler
 * outlasts. Gate and CancellationProbe let the test thread and a handler meet. The test waits
 * until the handler has been entered, acts on the server, then releases the handler or asks what
 * it saw. The helpers' waits are bounded, so a handler that is never reached does not block them
 * forever.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "http_server/app.h"
#include "http_server/status.h"
#include "loopback_client.h"
#include "running_server.h"

namespace http_server {
namespace {

namespace http = boost::beast::http;
using http_server_test::HttpClient;
using http_server_test::HttpReply;
using http_server_test::RunningServer;
using http_server_test::WebSocketClient;

constexpr std::chrono::seconds kPatience(20);
constexpr std::uint16_t kHandlerThreads = 2;

// Holds the handlers that pass through it until it opens (or kPatience
// passes), and counts them.
class Gate {
 public:
  // True when the gate opened, false when the wait gave up.
  bool Pass() {
    // The arrival is counted before the wait, so WaitForArrivals() sees handlers that are still
    // held here. Once open, the gate stays open and later arrivals pass straight through.
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    return changed_.wait_for(lock, kPatience, [this] { return open_; });
  }
  void WaitForArrivals(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return arrived_ >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

TEST(Handlers, AQuickRouteIsAnsweredWhileEveryHandlerThreadIsBusy) {
  for (const bool blocked_by_websocket : {false, true}) {
    SCOPED_TRACE(blocked_by_websocket ? "WebSocket callbacks" : "HTTP handlers");
    Gate gate;
    App app;
    app.QuickRoute("/api/status", HandleStatus)
        .Route("/block",
               [&](const Request&) {
                 // An empty body marks a gate that timed out, and fails the client's comparison
                 // with "done".
                 return Response{200, gate.Pass() ? "done" : ""};
               })
        .SetLogLevel(LogLevel::kCritical)
        .SetConcurrency(kHandlerThreads);
    WebSocketCallbacks blocking;
    blocking.on_message = [&](WebSocketConnection& connection, const std::string& message, bool) {
      if (gate.Pass()) connection.SendBinary(message);
    };
    app.WebSocket("/ws", std::move(blocking));
    RunningServer server(app);

    std::vector<std::thread> blockers;
    for (int i = 0; i < kHandlerThreads; ++i) {
      blockers.emplace_back([&] {
        if (blocked_by_websocket) {
          WebSocketClient client(server.port(), "/ws");
          client.Send("done");
          EXPECT_EQ(client.Read().data, "done");
        } else {
          EXPECT_EQ(HttpClient(server.port()).Send(http::verb::get, "/block").body(), "done");
        }
      });
    }
    // Two arrivals mean that both handler threads are held in the gate. Without this wait, the
    // status request could be answered before they were busy and would prove nothing.
    gate.WaitForArrivals(kHandlerThreads);
    EXPECT_EQ(HttpClient(server.port()).Send(http::verb::get, "/api/status").result_int(), 200u);
    // Must come before the joins: the blockers are waiting for answers that the held handlers give
    // only after this.
    gate.Open();
    for (std::thread& blocker : blockers) blocker.join();
  }
}

// A handler that waits for its request to be cancelled and tells whether it
// saw the mark.
class CancellationProbe {
 public:
  Response Handle(const Request& request) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      started_ = true;
      changed_.notify_all();
    }
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    // Polls every 5 milliseconds and gives up after kPatience, so the handler returns even if the
    // mark never comes.
    while (!request.IsCancelled() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Asked afresh, because the loop ends on a timeout as well as on cancellation.
    saw_cancellation_ = request.IsCancelled();
    ended_ = true;
    changed_.notify_all();
    return Response{200, "cancelled"};
  }

  void WaitUntilStarted() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kPatience, [this] { return started_; });
  }
  bool SawCancellation() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Twice kPatience, because Handle() may itself poll for the full 20 seconds before it sets
    // `ended_`; an equal wait could give up just before the result is there.
    changed_.wait_for(lock, kPatience * 2, [this] { return ended_; });
    return saw_cancellation_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool ended_ = false;
  bool saw_cancellation_ = false;
};

TEST(Handlers, ARequestIsCancelledWhenItsClientLeavesOrTheServerStops) {
  for (const bool server_stops : {false, true}) {
    SCOPED_TRACE(server_stops ? "the server stops" : "the client leaves");
    CancellationProbe probe;
    App app;
    app.Route("/wait", [&](const Request& request) { return probe.Handle(request); })
        .SetLogLevel(LogLevel::kCritical);
    RunningServer server(app);
    // Held by pointer so that the client can be destroyed in mid-request, while its handler is
    // still running.
    auto client = std::make_unique<HttpClient>(server.port());
    // Sent raw, without reading a reply: the answer comes only once the handler has ended, and the
    // test must act before that.
    client->WriteRaw("GET /wait HTTP/1.1\r\nHost: x\r\n\r\n");
    probe.WaitUntilStarted();
    if (server_stops) {
      app.Stop();
    } else {
      client.reset();
    }
    EXPECT_TRUE(probe.SawCancellation());
    // A handler that gives up in time still has its answer delivered.
    if (server_stops) {
      EXPECT_EQ(client->ReadReply().body(), "cancelled");
    }
  }
}

TEST(Handlers, ARequestSentWhileAHandlerRunsIsAnsweredAfterIt) {
  Gate gate;
  App app;
  app.Route("/block",
            [&](const Request&) {
              return Response{200, gate.Pass() ? "done" : ""};
            })
      .Route("/text",
             [](const Request&) {
               return Response{200, "text"};
             })
      .SetLogLevel(LogLevel::kCritical);
  RunningServer server(app);
  HttpClient client(server.port());
  client.WriteRaw("GET /block HTTP/1.1\r\nHost: x\r\n\r\n");
  gate.WaitForArrivals(1);
  // Two requests in one write, while the first handler is still held. The replies must follow the
  // order sent: "done", "text", then 404 for the path without a route.
  client.WriteRaw("GET /text HTTP/1.1\r\nHost: x\r\n\r\nGET /missing HTTP/1.1\r\nHost: x\r\n\r\n");
  // Leaves the server time to receive both requests while the handler is still running; otherwise
  // they might be read only after its answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  gate.Open();
  EXPECT_EQ(client.ReadReply().body(), "done");
  EXPECT_EQ(client.ReadReply().body(), "text");
  EXPECT_EQ(client.ReadReply().result_int(), 404u);
}

TEST(Handlers, AStopWaitsNoLongerThanItsGracePeriodForAHandlerThatIgnoresCancellation) {
  // The gate and the flag live outside the App's scope because the handler still uses them after
  // the App is gone.
  Gate gate;
  std::atomic<bool> handler_returned{false};
  // The route's lambda holds a copy of this pointer, so `route_alive` expires only when the last
  // copy of the handler is destroyed.
  auto route_state = std::make_shared<int>(0);
  const std::weak_ptr<int> route_alive = route_state;
  {
    App app;
    app.Route("/stuck",
              [&gate, &handler_returned, route_state](const Request&) {
                gate.Pass();
                handler_returned = true;
                return Response{200, ""};
              })
        .SetLogLevel(LogLevel::kCritical);
    // Drops the test's own reference, so that only copies of the handler keep the value alive.
    route_state.reset();
    // Run() needs its own thread, since this one has to send the request and call Stop() while it
    // is running.
    std::thread run([&app] { app.Run(); });
    const std::uint16_t port = app.WaitForListening();
    ASSERT_NE(port, 0);
    HttpClient client(port);
    client.WriteRaw("GET /stuck HTTP/1.1\r\nHost: x\r\n\r\n");
    gate.WaitForArrivals(1);
    app.Stop();
    run.join();
    // Run() has returned with the handler still in the gate. The gate gives up after 20 seconds,
    // so a stop that waited that long for the handler would fail here too.
    EXPECT_FALSE(handler_returned);
    gate.Open();
  }
  // The handler goes on after Run() and the App have gone; what it needs of
  // the server lives until it returns.
  for (int i = 0; i < 400 && !route_alive.expired(); ++i) {
    // 400 rounds of 50 milliseconds allow up to 20 seconds for the handler to return and its
    // captures to be released.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(handler_returned);
  EXPECT_TRUE(route_alive.expired());
}

}  // namespace
}  // namespace http_server
