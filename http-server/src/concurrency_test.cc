/*
 * Puts many HTTP and WebSocket clients on one running server at once and checks that answers stay
 * with their connection and keep their order. RunClients gives each client its own thread and
 * hands them a shared StartLine, where a client waits after connecting, so that the exchanges
 * overlap. An exception in a client thread comes back in the returned count, while a failed
 * assertion is recorded by gtest directly. The last test needs just two connections, whose
 * callbacks must meet inside the server.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "http_server/app.h"
#include "loopback_client.h"
#include "running_server.h"

namespace http_server {
namespace {

namespace http = boost::beast::http;
using http_server_test::HttpClient;
using http_server_test::RunningServer;
using http_server_test::WebSocketClient;

constexpr int kClients = 128;
constexpr int kMessagesPerClient = 20;

// Holds every client until all of them are connected, so that kClients
// connections are open at once.
class StartLine {
 public:
  // The count is never lowered, so the line opens once and stays open. The wait ends after 20
  // seconds even when clients are missing: one that failed to connect delays the others but cannot
  // hang the joins in RunClients.
  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    all_arrived_.notify_all();
    all_arrived_.wait_for(lock, std::chrono::seconds(20), [this] { return arrived_ >= kClients; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_arrived_;
  int arrived_ = 0;
};

// Runs `client(i, start_line)` on kClients threads at once; returns how many
// threw.
template <class Client>
int RunClients(Client client) {
  StartLine start_line;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    // `i` is copied because the loop changes it while the threads run; the other captures can be
    // references, since the threads are joined before this function returns.
    threads.emplace_back([&, i] {
      try {
        client(i, start_line);
      } catch (const std::exception& error) {
        // An exception that left the thread function would terminate the whole test process.
        ADD_FAILURE() << "client " << i << ": " << error.what();
        ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return failures;
}

TEST(Concurrency, ManyHttpClientsEachGetTheirOwnAnswersInOrder) {
  App app;
  app.Route("/echo", Method::kPost, [](const Request& request) {
    return Response{200, request.body};
  });
  app.SetLogLevel(LogLevel::kCritical).SetConcurrency(4);
  RunningServer server(app);

  EXPECT_EQ(RunClients([&](int i, StartLine& start_line) {
              HttpClient client(server.port());
              start_line.ArriveAndWait();
              for (int j = 0; j < kMessagesPerClient; ++j) {
                // The body names client and request, such as "client 3 request 7", so an answer
                // from another connection or out of order cannot match.
                const std::string body =
                    "client " + std::to_string(i) + " request " + std::to_string(j);
                const auto reply = client.Send(http::verb::post, "/echo", body);
                // A failed ASSERT only returns from this client's lambda. RunClients does not
                // count it, but gtest still fails the test.
                ASSERT_EQ(reply.result_int(), 200u);
                ASSERT_EQ(reply.body(), body);
              }
            }),
            0);
}

// Per-connection state kept by the route, keyed by the connection, the way a
// server using the layer keeps it.
struct ConnectionState {
  // A plain int, which relies on one connection's callbacks not overlapping.
  int messages = 0;
  std::atomic<bool> in_callback{false};
};

TEST(Concurrency, ManyWebSocketConnectionsEachGetTheirOwnAnswersInOrder) {
  std::mutex states_mutex;
  std::map<WebSocketConnection*, std::unique_ptr<ConnectionState>> states;
  std::atomic<int> overlapping_callbacks{0};
  std::atomic<int> closes{0};

  WebSocketCallbacks callbacks;
  callbacks.on_open = [&](WebSocketConnection& connection) {
    std::lock_guard<std::mutex> lock(states_mutex);
    states[&connection] = std::make_unique<ConnectionState>();
  };
  callbacks.on_message = [&](WebSocketConnection& connection, const std::string& message, bool) {
    ConnectionState* state;
    {
      // The lock covers the lookup only; held for the whole callback, it would run the connections
      // one after another. The state stays valid afterwards because map changes for other
      // connections do not move it.
      std::lock_guard<std::mutex> lock(states_mutex);
      state = states.at(&connection).get();
    }
    // exchange() returns the old value: true means another callback of this connection has not yet
    // reached the reset below.
    if (state->in_callback.exchange(true)) ++overlapping_callbacks;
    connection.SendBinary(std::to_string(state->messages++) + ":" + message);
    state->in_callback = false;
  };
  callbacks.on_close = [&](WebSocketConnection& connection, const std::string&) {
    std::lock_guard<std::mutex> lock(states_mutex);
    states.erase(&connection);
    ++closes;
  };
  App app;
  app.WebSocket("/stream/", std::move(callbacks))
      .SetLogLevel(LogLevel::kCritical)
      .SetConcurrency(4);
  {
    RunningServer server(app);
    EXPECT_EQ(RunClients([&](int i, StartLine& start_line) {
                WebSocketClient client(server.port(), "/stream/");
                start_line.ArriveAndWait();
                // All messages go out before any answer is read, so the
                // server has many queued for each connection.
                for (int j = 0; j < kMessagesPerClient; ++j) {
                  client.Send("client " + std::to_string(i) + " message " + std::to_string(j));
                }
                for (int j = 0; j < kMessagesPerClient; ++j) {
                  // The number in front is the server's count for this connection, the rest the
                  // client's own text: client 5 must read "2:client 5 message 2" as its third
                  // answer. A lost, repeated or swapped message makes the two disagree.
                  ASSERT_EQ(client.Read().data, std::to_string(j) + ":client " + std::to_string(i) +
                                                    " message " + std::to_string(j));
                }
                client.Close("done");
              }),
              0);
  }
  EXPECT_EQ(overlapping_callbacks, 0);
  EXPECT_EQ(closes, kClients);
  EXPECT_TRUE(states.empty());
}

TEST(Concurrency, DifferentConnectionsCallbacksRunInParallel) {
  // Each message callback waits until the other connection's is running too;
  // callbacks run one after another would never meet.
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  WebSocketCallbacks callbacks;
  callbacks.on_message = [&](WebSocketConnection& connection, const std::string&, bool) {
    std::unique_lock<std::mutex> lock(mutex);
    ++inside;
    changed.notify_all();
    // Waiting releases the mutex, so the second callback can enter and raise `inside` to 2. The
    // count is never lowered, so the first still sees 2 if it wakes after the second has returned.
    // Run one after another, the first would time out and answer "alone".
    const bool met = changed.wait_for(lock, std::chrono::seconds(20), [&] { return inside >= 2; });
    connection.SendBinary(met ? "parallel" : "alone");
  };
  App app;
  app.WebSocket("/stream/", std::move(callbacks))
      .SetLogLevel(LogLevel::kCritical)
      .SetConcurrency(2);
  // Declared after the mutex, condition and counter that the callback refers to, so it is
  // destroyed before them.
  RunningServer server(app);
  WebSocketClient first(server.port(), "/stream/");
  WebSocketClient second(server.port(), "/stream/");
  first.Send("wait");
  second.Send("wait");
  EXPECT_EQ(first.Read().data, "parallel");
  EXPECT_EQ(second.Read().data, "parallel");
}

}  // namespace
}  // namespace http_server
