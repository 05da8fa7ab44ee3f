// A translation or rescoring whose answer can no longer be delivered (its
// client left, or the server stops) ends instead of running to completion.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "http_server/app.h"
#include "loopback_client.h"
#include "model_loader.h"
#include "model_root.h"
#include "routes.h"
#include "running_server.h"

namespace code_engine_testing {
namespace {

using code_engine::MODEL_AUTO_STYLE;
using code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL;

// Bounds the probe's waits, so a cancellation that never arrives fails the test instead of hanging
// it.
constexpr std::chrono::seconds kPatience(20);

// Sits in front of an engine handler: once a request arrives, waits until it
// is cancelled (at most kPatience), then hands it to the engine and records
// the engine's answer.
class CancelledRequestProbe {
 public:
  explicit CancelledRequestProbe(
      std::function<http_server::Response(const http_server::Request&)> serve)
      : serve_(std::move(serve)) {}

  // Runs on a server thread while the test thread waits in WaitUntilEntered() or Answered(). The
  // engine is entered only after the cancellation, so the outcome does not depend on how fast it
  // translates.
  http_server::Response Handle(const http_server::Request& request) {
    Record([this] { entered_ = true; });
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    // After kPatience the request goes on uncancelled. The engine then answers it with 200, as in
    // the test's first call, and the expected 503 is missed.
    while (!request.IsCancelled() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Called without holding mutex_, so the test thread can check its conditions while the engine
    // works.
    http_server::Response response = serve_(request);
    Record([&] { answered_ = response.code; });
    return response;
  }

  // Returns silently on a timeout; the test then fails at Answered(). A request that entered
  // before this call is seen at once, because the condition is checked before sleeping.
  void WaitUntilEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kPatience, [this] { return entered_; });
  }
  // The engine's status code, or nothing when it has not answered in time.
  std::optional<int> Answered() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Twice kPatience, 40 s, because Handle() may spend 20 s polling before the engine even
    // starts.
    changed_.wait_for(lock, kPatience * 2, [this] { return answered_.has_value(); });
    return answered_;
  }

 private:
  template <class Change>
  void Record(Change change) {
    // The change is made under the mutex, so a waiter cannot test its condition, miss the
    // notification and then sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    change();
    changed_.notify_all();
  }

  std::function<http_server::Response(const http_server::Request&)> serve_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // This flag and the answer below are guarded by mutex_.
  bool entered_ = false;
  std::optional<int> answered_;
};

std::string TranslationBody() {
  code_engine::TranslationRequest request;
  request.set_model(MODEL_AUTO_STYLE);
  request.set_language(core::LANGUAGE_JAVA);
  for (const char* sentence : {"if x == y", "else", "qwerty x"})
    request.add_input_sentence(sentence);
  return request.SerializeAsString();
}

std::string RescoringBody() {
  code_engine::RescoringRequest request;
  request.set_model(MODEL_CONTEXTUAL_LANGUAGE_MODEL);
  request.set_language(core::LANGUAGE_JAVA);
  for (const char* output : {"x", "x y", "if"}) {
    auto* alternative = request.add_alternative();
    alternative->set_input_sentence("if x");
    alternative->set_output_sentence(output);
  }
  return request.SerializeAsString();
}

// Content-Length counts bytes, so a serialized message holding zero bytes is sent whole.
std::string RawPost(const std::string& target, const std::string& body) {
  return "POST " + target +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

TEST(CancellationTest, WorkWhoseClientLeftOrWhoseServerStopsEndsUnanswered) {
  TemporaryModelRoot root;
  ModelRegistries registries;
  LoadModels(MODEL_AUTO_STYLE, {core::LANGUAGE_JAVA}, root.path(), registries);
  LoadModels(MODEL_CONTEXTUAL_LANGUAGE_MODEL, {core::LANGUAGE_JAVA}, root.path(), registries);

  struct Case {
    const char* target;
    std::string body;
    http_server::Response (*serve)(const http_server::Request&, ModelRegistries&);
    bool server_stops;  // else the client leaves
  };
  const Case cases[] = {
      {"/api/translate", TranslationBody(), ServeTranslate, false},
      {"/api/translate", TranslationBody(), ServeTranslate, true},
      {"/api/rescore", RescoringBody(), ServeRescore, false},
      {"/api/rescore", RescoringBody(), ServeRescore, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.server_stops ? ", the server stops" : ", client left"));
    // The same request, not cancelled, is answered.
    const http_server::Response whole = c.serve(http_server::Request{c.body, nullptr}, registries);
    // Rules out the body and the loaded models as the cause of the 503 expected below.
    ASSERT_EQ(whole.code, 200);

    // Declared before the app and the server, so it is destroyed after them: the route's handler
    // keeps a reference to it.
    CancelledRequestProbe probe(
        [&](const http_server::Request& request) { return c.serve(request, registries); });
    http_server::App app;
    app.SetLogLevel(http_server::LogLevel::kError)
        .Route(c.target, http_server::Method::kPost,
               [&probe](const http_server::Request& request) { return probe.Handle(request); });
    auto server = std::make_unique<http_server_test::RunningServer>(app);
    auto client = std::make_unique<http_server_test::HttpClient>(server->port());
    client->WriteRaw(RawPost(c.target, c.body));
    // Ending either side earlier could drop the request before a handler runs, and nothing would
    // be cancelled.
    probe.WaitUntilEntered();
    if (c.server_stops) {
      // The client stays connected here, and in the other branch the server keeps running, so each
      // case has one cause of cancellation.
      server.reset();
    } else {
      client.reset();
    }
    // Read from the probe because a client that left cannot receive a status. An empty optional
    // differs from 503, so a timeout fails here too.
    EXPECT_EQ(probe.Answered(), 503);
  }
}

}  // namespace
}  // namespace code_engine_testing
