// A stream's resources over the toolkit-generated model directory, a
// connection that records replies, and request builders, for tests.
#ifndef SPEECH_ENGINE_TESTS_SUPPORT_STREAM_TEST_UTIL_H_
#define SPEECH_ENGINE_TESTS_SUPPORT_STREAM_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "loaded_models.h"
#include "recognizer_test_util.h"
#include "speech_engine_stream.h"
#include "stream_resources.h"

namespace speech_engine {

// Records every binary message and close instead of sending it.
class RecordingConnection : public http_server::WebSocketConnection {
 public:
  struct Closing {
    std::uint16_t code;
    std::string reason;
  };
  // Messages and closes go to separate lists, each in call order, so how the two interleave is not
  // recorded. A message sent after a close is still appended.
  void SendBinary(std::string message) override { sent.push_back(std::move(message)); }
  void Close(std::uint16_t code, std::string reason) override {
    closes.push_back({code, std::move(reason)});
  }
  std::vector<std::string> sent;
  std::vector<Closing> closes;
};

// The stream resources over the toolkit-generated model directory.
struct World {
  const fst::SymbolTable *words;
  StreamResources resources;

  // `words` is a plain pointer into the model's word list; it stays valid because
  // SharedGeneratedModel() never destroys the model.
  World() {
    const LoadedModels &m = SharedGeneratedModel().models;
    words = m.word_list.get();
    resources = StreamResourcesOf(m);
  }
};

// Built on the first call, which also loads the shared model if nothing has loaded it yet. It is
// never deleted, so the reference holds until the process ends.
inline const World &SharedWorld() {
  static const World *world = new World();
  return *world;
}

inline speech_engine::AudioToAlternativesRequest Init(const std::vector<std::string> &hints) {
  speech_engine::AudioToAlternativesRequest request;
  request.mutable_init_request();  // an init request also without hints
  for (const std::string &hint : hints) request.mutable_init_request()->add_hints(hint);
  return request;
}

inline speech_engine::AudioToAlternativesRequest Audio(const std::vector<float> &samples) {
  speech_engine::AudioToAlternativesRequest request;
  std::string bytes;
  for (float sample : samples) {
    // The cast drops the fraction and does not clip, unlike PcmBytes, so samples must already fit
    // 16 bits. The low byte goes first: -2.7 becomes -2, that is 0xFFFE, stored as FE FF.
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
  }
  request.mutable_audio_request()->set_audio(bytes);
  return request;
}

inline speech_engine::AudioToAlternativesRequest Transcripts() {
  speech_engine::AudioToAlternativesRequest request;
  // Touching the mutable field marks the empty submessage as present; without this the request
  // would serialize to no bytes.
  request.mutable_transcripts_request();
  return request;
}

inline speech_engine::AudioToAlternativesRequest Revert() {
  speech_engine::AudioToAlternativesRequest request;
  request.mutable_revert_request();
  return request;
}

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_TESTS_SUPPORT_STREAM_TEST_UTIL_H_
