#ifndef CODE_ENGINE_TESTS_SUPPORT_ENGINE_ON_LOOPBACK_H_
#define CODE_ENGINE_TESTS_SUPPORT_ENGINE_ON_LOOPBACK_H_

#include <cstdint>
#include <memory>
#include <string>

#include "code-engine.pb.h"
#include "http_server/app.h"
#include "loopback_client.h"
#include "model_loader.h"
#include "running_server.h"

namespace code_engine_testing {

// The engine's routes over every pair of a model root, served on 127.0.0.1
// and a free port for the lifetime of the object.
class EngineOnLoopback {
 public:
  EngineOnLoopback(const std::string& root, std::uint16_t concurrency);
  ~EngineOnLoopback();

  std::uint16_t port() const { return server_->port(); }
  ModelRegistries& registries() { return registries_; }

 private:
  ModelRegistries registries_;
  http_server::App app_;
  std::unique_ptr<http_server_test::RunningServer> server_;
};

// POSTs `body` to `target` and returns the reply; throws on transport errors.
http_server_test::HttpReply Post(std::uint16_t port, const std::string& target,
                                 const std::string& body);

// The request's answer, parsed; a failed parse or a status other than 200
// fails the calling test.
code_engine::TranslationResponse Translate(std::uint16_t port,
                                           const code_engine::TranslationRequest& request);
code_engine::RescoringResponse Rescore(std::uint16_t port,
                                       const code_engine::RescoringRequest& request);

}  // namespace code_engine_testing

#endif  // CODE_ENGINE_TESTS_SUPPORT_ENGINE_ON_LOOPBACK_H_
