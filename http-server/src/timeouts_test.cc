#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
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

// Short limits, so that the tests wait little.
constexpr std::chrono::milliseconds kTimeout(1000);
// Pause between two bytes of a client that sends one at a time.
constexpr std::chrono::milliseconds kTrickleInterval(200);

constexpr char kUpgradeRequest[] =
    "GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

void ConfigureTestServer(App& app) {
  app.Route("/text", [](const Request&) { return Response{200, "text"}; });
  app.Route("/echo", Method::kPost, [](const Request& request) {
    return Response{201, request.body};
  });
  WebSocketCallbacks echo;
  echo.on_message = [](WebSocketConnection& connection, const std::string& message, bool) {
    connection.SendBinary(message);
  };
  app.WebSocket("/ws", std::move(echo));
  app.SetLogLevel(LogLevel::kCritical)
      .SetConcurrency(2)
      .SetHeaderTimeout(kTimeout)
      .SetBodyReadTimeout(kTimeout)
      .SetIdleTimeout(kTimeout)
      .SetWebSocketIdleTimeout(kTimeout)
      .SetWebSocketPingTimeout(kTimeout);
}

TEST(Timeouts, DropsASlowHttpClientInTimeWhileServingOthers) {
  App app;
  ConfigureTestServer(app);
  RunningServer server(app);
  struct Case {
    std::string name;
    std::string sent_at_once;
    std::string sent_byte_by_byte;
    // How what the server sends before closing begins; empty: nothing at all.
    std::string answer_start;
  };
  const std::vector<Case> cases = {
      {"silent", "", "", ""},
      {"half a header", "GET /text HTTP/1.1\r\nHost: x\r\n", "", "HTTP/1.1 408"},
      {"half a body", "POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", "", "HTTP/1.1 408"},
      // The whole header is due in time, however steadily it comes...
      {"a header byte at a time", "", "GET /text", "HTTP/1.1 408"},
      // ...while a body only needs to keep coming; idle afterwards, it closes.
      {"a body byte at a time", "POST /echo HTTP/1.1\r\nContent-Length: 8\r\n\r\n", "12345678",
       "HTTP/1.1 201"},
      {"idle after an answer", "GET /text HTTP/1.1\r\n\r\n", "", "HTTP/1.1 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpClient slow(server.port());
    slow.WriteRaw(c.sent_at_once);
    for (char byte : c.sent_byte_by_byte) {
      std::this_thread::sleep_for(kTrickleInterval);
      slow.WriteRaw(std::string(1, byte));
    }
    EXPECT_EQ(HttpClient(server.port()).Send(http::verb::get, "/text").result_int(), 200u);
    const std::string received = slow.ReadUntilClosed();
    if (c.answer_start.empty()) {
      EXPECT_EQ(received, "");
    } else {
      EXPECT_THAT(received, testing::StartsWith(c.answer_start));
    }
  }
}

// Bytes that keep arriving while the header deadline expires: the read that
// the deadline ends must stay ended, whatever point of the header reading it
// meets, so every such client gets its 408 when the deadline passes. The
// point it meets is chance: many clients, fed as fast as one thread can, in
// two rounds, make a missed deadline show in most runs.
TEST(Timeouts, EndsAHeaderReadThatBytesKeepFeedingWhenItsDeadlinePasses) {
  App app;
  ConfigureTestServer(app);
  RunningServer server(app);
  constexpr int kClients = 300;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<HttpClient>> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<HttpClient>(server.port()));
      clients.back()->WriteRaw("GET /text HTTP/1.1\r\nX-Long: ");
    }
    // A byte to each client in turn, for half again the deadline.
    std::vector<bool> open(kClients, true);
    const auto end = std::chrono::steady_clock::now() + kTimeout * 3 / 2;
    while (std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < kClients; ++i) {
        if (!open[i]) continue;
        try {
          clients[i]->WriteRaw("a");
        } catch (const boost::system::system_error&) {
          open[i] = false;  // the server has closed this one
        }
      }
      std::this_thread::yield();
    }
    // A client whose deadline was missed waits here until the client's own
    // time-out, which throws.
    for (int i = 0; i < kClients; ++i)
      EXPECT_THAT(clients[i]->ReadUntilClosed(), testing::StartsWith("HTTP/1.1 408"));
  }
}

TEST(Timeouts, ClosesAWebSocketThatLeavesAPingUnansweredAndKeepsAnActiveOne) {
  App app;
  ConfigureTestServer(app);
  RunningServer server(app);
  // A peer that never reads, and so never answers a ping.
  HttpClient silent(server.port());
  silent.WriteRaw(kUpgradeRequest);
  ASSERT_EQ(silent.ReadReply().result_int(), 101u);

  WebSocketClient active(server.port(), "/ws");
  for (int i = 0; i < 15; ++i) {
    std::this_thread::sleep_for(kTrickleInterval);
    active.Send("message " + std::to_string(i));
    EXPECT_EQ(active.Read().data, "message " + std::to_string(i));
  }
  // An empty ping, then a close frame: code 1001 and the reason.
  EXPECT_EQ(silent.ReadUntilClosed(), std::string("\x89\x00", 2) + "\x88\x0e\x03\xe9idle timeout");
  active.Send("still open");
  EXPECT_EQ(active.Read().data, "still open");
}

}  // namespace
}  // namespace http_server
