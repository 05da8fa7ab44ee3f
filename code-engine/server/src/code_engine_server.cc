// The code engine: loads the models of every (kind, language) pair from the
// root named by CODE_ENGINE_MODELS, then serves "/api/status",
// "/api/rescore" and "/api/translate" on port 17203 until SIGINT or SIGTERM.

#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "error_line.h"
#include "http_server/app.h"
#include "model_loader.h"
#include "routes.h"
#include "server_concurrency.h"

namespace {

constexpr std::uint16_t kPort = 17203;
const char kModelsVariable[] = "CODE_ENGINE_MODELS";

}  // namespace

int main() {
  const char* root = std::getenv(kModelsVariable);
  if (root == nullptr) {
    code_engine::WriteErrorLine(std::string("code-engine: the environment variable ") +
                                kModelsVariable + " is not set");
    return 1;
  }
  ModelRegistries registries;
  try {
    LoadEveryModel(root, registries);
  } catch (const std::exception& e) {
    code_engine::WriteErrorLine(std::string("code-engine: cannot load the models: ") + e.what());
    return 1;
  }
  try {
    http_server::App app;
    RegisterRoutes(app, registries);
    app.SetLogLevel(http_server::LogLevel::kError)
        .SetPort(kPort)
        .SetServerName("")
        .SetConcurrency(code_engine::ServerConcurrency(std::thread::hardware_concurrency()));
    app.Run();
  } catch (const std::exception& e) {
    code_engine::WriteErrorLine(std::string("code-engine exception: ") + e.what());
    return 1;
  }
  return 0;
}
