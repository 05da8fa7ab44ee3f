// Fuzzes what the "/stream/" route runs for each message of one connection:
// the input is a sequence of client messages, each a 2-byte little-endian
// length and that many bytes (the last one takes what is left), handled in
// order on one stream over the demo speech model (dither off, so that runs
// repeat) with a connection that drops the replies. As on the route, a
// standard exception from a message ends only that message. Messages past
// kMaxMessages are ignored, so that one input stays quick (every init
// request compiles a hint graph).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

#include "fuzz_scratch_folder.h"
#include "loaded_models.h"
#include "speech_engine_stream.h"
#include "stream_resources.h"
#include "write_demo_model.h"

namespace {

constexpr int kMaxMessages = 32;

class DroppingConnection : public http_server::WebSocketConnection {
 public:
  void SendBinary(std::string) override {}
  void Close(std::uint16_t, std::string) override {}
};

speech_engine::LoadedModels *models = nullptr;
StreamResources resources;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  orvane_fuzz::ScratchFolder folder(ORVANE_BINARY_DIR, "stream_message_fuzzer");
  demo_model::WriteDemoModel(folder.path());
  models = new speech_engine::LoadedModels();
  if (!speech_engine::LoadModels(folder.path(), models)) std::abort();
  models->feature_info.mfcc_opts.frame_opts.dither = 0.0;
  resources = speech_engine::StreamResourcesOf(*models);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::mutex stream_list_mutex;
  StreamList stream_list;
  DroppingConnection connection;
  HandleStreamOpen(stream_list_mutex, stream_list, resources, connection);
  std::size_t at = 0;
  for (int handled = 0; handled < kMaxMessages && at + 2 <= size; ++handled) {
    const std::size_t length = data[at] | (data[at + 1] << 8);
    at += 2;
    const std::size_t taken = length < size - at ? length : size - at;
    const std::string payload(reinterpret_cast<const char *>(data + at), taken);
    at += taken;
    try {
      HandleStreamMessage(stream_list_mutex, stream_list, connection, payload);
    } catch (const std::exception &) {
      // The stream has written it to stderr; the route goes on likewise.
    }
  }
  HandleStreamClose(stream_list_mutex, stream_list, connection);
  return 0;
}
