/*
 * Serves the engine's routes over the models of a given root and sends it protobuf requests by
 * HTTP. Construction loads the registries, registers the routes on them and then starts the
 * server. Translate and Rescore both go through Ask, which serializes the request, sends it with
 * Post and parses the reply.
 */
#include "engine_on_loopback.h"

#include <gtest/gtest.h>

#include "routes.h"

namespace code_engine_testing {

EngineOnLoopback::EngineOnLoopback(const std::string& root, std::uint16_t concurrency) {
  LoadEveryModel(root, registries_);
  RegisterRoutes(app_, registries_);
  app_.SetLogLevel(http_server::LogLevel::kError).SetConcurrency(concurrency);
  server_ = std::make_unique<http_server_test::RunningServer>(app_);
}

// Ends the server while app_ and registries_, both declared before it, still exist.
EngineOnLoopback::~EngineOnLoopback() { server_.reset(); }

http_server_test::HttpReply Post(std::uint16_t port, const std::string& target,
                                 const std::string& body) {
  http_server_test::HttpClient client(port);
  return client.Send(boost::beast::http::verb::post, target, body);
}

namespace {

template <class Response, class Request>
Response Ask(std::uint16_t port, const std::string& target, const Request& request) {
  http_server_test::HttpReply reply = Post(port, target, request.SerializeAsString());
  Response response;
  // EXPECT records a failure without stopping, so the caller still gets a response, possibly an
  // empty one.
  EXPECT_EQ(reply.result_int(), 200u) << target;
  EXPECT_TRUE(response.ParseFromString(reply.body())) << target;
  return response;
}

}  // namespace

code_engine::TranslationResponse Translate(std::uint16_t port,
                                           const code_engine::TranslationRequest& request) {
  return Ask<code_engine::TranslationResponse>(port, "/api/translate", request);
}

code_engine::RescoringResponse Rescore(std::uint16_t port,
                                       const code_engine::RescoringRequest& request) {
  return Ask<code_engine::RescoringResponse>(port, "/api/rescore", request);
}

}  // namespace code_engine_testing
