// The real program on the demo model directory: generated tone audio
// streamed over "/stream/" in messages of various sizes is recognized, hint
// words outside the vocabulary included, at an interim result and at the
// end; the stream-wav client prints the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "engine_process.h"
#include "loopback_client.h"
#include "speech-engine.pb.h"
#include "stream_messages.h"
#include "tone_audio.h"
#include "write_demo_model.h"

namespace demo_model {
namespace {

namespace fs = std::filesystem;

class DemoModelDirectory {
 public:
  DemoModelDirectory() : root_(fs::path(testing::TempDir()) / "demo_model_stream_test_model") {
    fs::remove_all(root_);
    WriteDemoModel(root_.string());
  }
  ~DemoModelDirectory() { fs::remove_all(root_); }
  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

// The best transcript of the next reply; "" when it has no alternatives.
std::string ReadBestTranscript(http_server_test::WebSocketClient &client) {
  speech_engine::AlternativesResponse reply;
  EXPECT_TRUE(reply.ParseFromString(client.Read().data));
  return reply.alternatives_size() > 0 ? reply.alternatives(0).transcript() : "";
}

TEST(DemoModelStreamProcessTest, RecognizesStreamedToneSpeechWithHintWords) {
  DemoModelDirectory model;
  speech_engine_test::EngineProcess engine(SPEECH_ENGINE_BINARY, model.root());
  ASSERT_TRUE(engine.WaitForListening());
  {
    http_server_test::WebSocketClient client(speech_engine_test::kEnginePort, "/stream/");
    // "open" is in the vocabulary and dropped from the hint list.
    client.Send(speech_engine_test::InitMessage({"rust", "open", "kotlin"}));
    const std::string first =
        speech_engine_test::PcmBytes(ToFloat(SynthesizeWords({"open", "kotlin"}, {})));
    ToneAudioOptions second_options;
    second_options.seed = 2;
    const std::string second =
        speech_engine_test::PcmBytes(ToFloat(SynthesizeWords({"file", "rust"}, second_options)));
    // Messages of 1000 to 24000 samples, some below the decoding threshold.
    const size_t sizes[] = {1600, 8500, 1000, 24000, 4500};
    auto send = [&](const std::string &pcm) {
      size_t pos = 0;
      for (size_t k = 0; pos < pcm.size(); k++) {
        const size_t bytes = 2 * sizes[k % std::size(sizes)];
        client.Send(speech_engine_test::AudioMessage(pcm.substr(pos, bytes)));
        pos += bytes;
      }
    };
    send(first);
    client.Send(speech_engine_test::TranscriptsMessage());
    EXPECT_EQ(ReadBestTranscript(client), "open kotlin");
    send(second);
    client.Send(speech_engine_test::TranscriptsMessage());
    EXPECT_EQ(ReadBestTranscript(client), "open kotlin file rust");
    client.Close("done");
  }
  const std::string wav = (fs::path(testing::TempDir()) / "demo_model_stream_test.wav").string();
  WriteWav(wav, SynthesizeWords({"go", "up", "rust"}, {}));
  const std::string command = std::string(STREAM_WAV_BINARY) + " " + wav + " rust";
  EXPECT_THAT(speech_engine_test::RunCommand(command).output, testing::HasSubstr("  go up rust\n"));
  fs::remove(wav);
  EXPECT_EQ(engine.Terminate(), 0);
}

}  // namespace
}  // namespace demo_model
