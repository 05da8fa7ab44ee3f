#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http_server/app.h"
#include "loopback_client.h"
#include "running_server.h"
#include "stderr_capture.h"

namespace http_server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using http_server_test::HttpClient;
using http_server_test::RunningServer;
using http_server_test::WebSocketClient;
using http_server_test::WebSocketMessage;

// Records every callback of the route "/ws" and answers each message with
// "<text|binary>:<message>"; the messages "throw" and the open callback of a
// connection opened while `throw_on_open` is set raise exceptions. The
// message "close" is answered with "a" and "b", then a close (policy, with a
// 200-byte reason), a second close and the message "dropped".
class RecordingRoute {
 public:
  explicit RecordingRoute(App& app) {
    WebSocketCallbacks callbacks;
    callbacks.on_open = [this](WebSocketConnection&) {
      Record("open");
      if (throw_on_open) throw std::runtime_error("open failed on purpose");
    };
    callbacks.on_message = [this](WebSocketConnection& connection, const std::string& message,
                                  bool is_binary) {
      Record("message " + std::to_string(message.size()));
      if (message == "throw") throw std::runtime_error("message failed on purpose");
      if (message == "close") {
        connection.SendBinary("a");
        connection.SendBinary("b");
        connection.Close(1008, std::string(200, 'r'));
        connection.Close(1000, "again");
        connection.SendBinary("dropped");
        return;
      }
      connection.SendBinary((is_binary ? "binary:" : "text:") + message);
    };
    callbacks.on_close = [this](WebSocketConnection&, const std::string& reason) {
      Record("close " + reason);
    };
    app.WebSocket("/ws", std::move(callbacks));
  }

  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  // Waits (boundedly) until `count` events have been recorded.
  std::vector<std::string> WaitForEvents(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A time-out is not reported: the caller gets whatever was recorded and has to check the size
    // before indexing.
    recorded_.wait_for(lock, std::chrono::seconds(20), [&] { return events_.size() >= count; });
    return events_;
  }

  bool throw_on_open = false;

 private:
  void Record(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    recorded_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable recorded_;
  std::vector<std::string> events_;
};

void ExpectBinary(const WebSocketMessage& message, const std::string& data) {
  EXPECT_TRUE(message.is_binary);
  EXPECT_EQ(message.data, data);
}

TEST(WebSocket, DeliversTextAndBinaryMessagesAndRunsOpenAndCloseOnce) {
  App app;
  app.SetLogLevel(LogLevel::kCritical).SetConcurrency(2);
  RecordingRoute route(app);
  {
    RunningServer server(app);
    WebSocketClient client(server.port(), "/ws");
    client.Send("hello", false);
    ExpectBinary(client.Read(), "text:hello");
    client.Send(std::string("\x00\x01", 2), true);
    ExpectBinary(client.Read(), std::string("binary:\x00\x01", 9));
    client.Close("bye");
  }
  EXPECT_THAT(route.events(), testing::ElementsAre("open", "message 5", "message 2", "close bye"));
}

TEST(WebSocket, RunsTheCloseCallbackWhenThePeerDropsTheConnection) {
  App app;
  app.SetLogLevel(LogLevel::kCritical);
  RecordingRoute route(app);
  RunningServer server(app);
  WebSocketClient client(server.port(), "/ws");
  client.Send("a");
  ExpectBinary(client.Read(), "binary:a");
  client.Abort();
  const std::vector<std::string> events = route.WaitForEvents(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "open");
  EXPECT_EQ(events[1], "message 1");
  // No close frame arrives, so the reason is the read error's text, which differs between
  // platforms; the test asks only that it is not empty.
  EXPECT_THAT(events[2], testing::StartsWith("close "));
  EXPECT_GT(events[2].size(), std::string("close ").size());
}

TEST(WebSocket, CarriesAMessageOfSeveralMebibytesBothWays) {
  App app;
  app.SetLogLevel(LogLevel::kCritical);
  RecordingRoute route(app);
  RunningServer server(app);
  // 6291473 bytes, an odd size that is no multiple of a power-of-two buffer; the fixed seed makes
  // the content the same in each run.
  std::string payload(6 * 1024 * 1024 + 17, '\0');
  std::mt19937 random(7);
  for (char& c : payload) c = static_cast<char>(random());
  WebSocketClient client(server.port(), "/ws");
  client.Send(payload);
  ExpectBinary(client.Read(), "binary:" + payload);
}

TEST(WebSocket, KeepsServingAConnectionWhoseCallbacksThrow) {
  App app;
  app.SetLogLevel(LogLevel::kError);
  RecordingRoute route(app);
  route.throw_on_open = true;
  orvane_testing::StderrCapture capture;
  {
    RunningServer server(app);
    WebSocketClient client(server.port(), "/ws");
    client.Send("throw");
    client.Send("after");
    ExpectBinary(client.Read(), "binary:after");
  }
  const std::string log = capture.Text();
  EXPECT_THAT(log, testing::HasSubstr("ERROR exception in a WebSocket open callback: "
                                      "open failed on purpose"));
  EXPECT_THAT(log, testing::HasSubstr("ERROR exception in a WebSocket message callback: "
                                      "message failed on purpose"));
}

TEST(WebSocket, CloseGoesOutAfterTheQueuedMessagesWithItsCodeAndCutReason) {
  App app;
  app.SetLogLevel(LogLevel::kCritical);
  RecordingRoute route(app);
  RunningServer server(app);
  WebSocketClient client(server.port(), "/ws");
  client.Send("close");
  ExpectBinary(client.Read(), "a");
  ExpectBinary(client.Read(), "b");
  // The close frame comes next: "dropped" and the second close never go out.
  EXPECT_THROW(client.Read(), boost::system::system_error);
  EXPECT_EQ(client.CloseCode(), websocket::close_code::policy_error);
  EXPECT_EQ(client.CloseReason(), std::string(123, 'r'));
  const std::vector<std::string> events = route.WaitForEvents(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_THAT(events[2], testing::StartsWith("close"));
}

TEST(WebSocket, ClosesWith1007OnATextMessageThatIsNotUtf8) {
  App app;
  app.SetLogLevel(LogLevel::kCritical);
  RecordingRoute route(app);
  {
    RunningServer server(app);
    WebSocketClient client(server.port(), "/ws");
    client.Send("\xff\xfe audio", false);
    EXPECT_EQ(client.ReadUntilClosed(), websocket::error::closed);
    EXPECT_EQ(client.CloseCode(), websocket::close_code::bad_payload);
  }
  EXPECT_THAT(route.WaitForEvents(2), testing::ElementsAre("open", testing::StartsWith("close ")));
}

TEST(WebSocket, RefusesPlainRequestsOnItsPathAndUpgradesElsewhere) {
  App app;
  app.SetLogLevel(LogLevel::kCritical);
  app.Route("/text", [](const Request&) { return Response{200, "text"}; });
  RecordingRoute route(app);
  RunningServer server(app);
  EXPECT_EQ(HttpClient(server.port()).Send(http::verb::get, "/ws").result_int(), 400u);
  // The constructor performs the upgrade, so a refused handshake surfaces as its exception, for an
  // unknown path as well as for an ordinary route.
  EXPECT_THROW(WebSocketClient(server.port(), "/missing"), boost::system::system_error);
  EXPECT_THROW(WebSocketClient(server.port(), "/text"), boost::system::system_error);
  EXPECT_TRUE(route.events().empty());
}

}  // namespace
}  // namespace http_server
