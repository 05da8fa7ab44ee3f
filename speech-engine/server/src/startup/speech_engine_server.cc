// The speech engine: loads the model directory named by SPEECH_ENGINE_MODELS
// and serves "/api/status" and the recognition stream "/stream/" on port
// 17202 until SIGINT or SIGTERM.

#include <fst/fstlib.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "error_line.h"
#include "free_heap.h"
#include "http_server/app.h"
#include "http_server/status.h"
#include "loaded_models.h"
#include "server_concurrency.h"
#include "speech_engine_stream.h"
#include "stream_resources.h"

namespace {

// Lets OpenFst read files whose header names the "const" type.
fst::FstRegisterer<fst::ConstFst<fst::StdArc>> const_fst_registerer;

constexpr std::uint16_t kPort = 17202;
const char kModelsVariable[] = "SPEECH_ENGINE_MODELS";

// Serves until SIGINT or SIGTERM; every live stream is dropped before the
// return.
void RunServer(const speech_engine::LoadedModels &models) {
  std::mutex stream_list_mutex;
  StreamList stream_list;
  const StreamResources resources = speech_engine::StreamResourcesOf(models);
  http_server::App app;
  app.QuickRoute("/api/status", http_server::HandleStatus);
  http_server::WebSocketCallbacks stream;
  stream.on_open = [&](http_server::WebSocketConnection &connection) {
    HandleStreamOpen(stream_list_mutex, stream_list, resources, connection);
  };
  stream.on_close = [&](http_server::WebSocketConnection &connection, const std::string &) {
    HandleStreamClose(stream_list_mutex, stream_list, connection);
    // What the finished stream held is not kept resident for the next one.
    speech_engine::ReleaseFreeHeap();
  };
  stream.on_message = [&](http_server::WebSocketConnection &connection, const std::string &payload,
                          bool /*is_binary*/) {
    HandleStreamMessage(stream_list_mutex, stream_list, connection, payload);
  };
  app.WebSocket("/stream/", std::move(stream));
  app.SetLogLevel(http_server::LogLevel::kError)
      .SetPort(kPort)
      .SetServerName("")
      .SetConcurrency(speech_engine::ServerConcurrency(std::thread::hardware_concurrency()));
  app.Run();
}

}  // namespace

int main() {
  const char *root = std::getenv(kModelsVariable);
  if (root == nullptr) {
    speech_engine::WriteErrorLine(std::string("speech-engine: the environment variable ") +
                                  kModelsVariable + " is not set");
    return 1;
  }
  try {
    speech_engine::LoadedModels models;
    if (!speech_engine::LoadModels(root, &models)) return 2;
    // The readers' and the network preparation's transient buffers.
    speech_engine::ReleaseFreeHeap();
    RunServer(models);
  } catch (const std::exception &e) {
    speech_engine::WriteErrorLine(std::string("speech-engine exception: ") + e.what());
    return 1;
  }
  return 0;
}
