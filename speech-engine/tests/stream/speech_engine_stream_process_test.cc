// The real program on the fixture tool's model directory: the "/stream/"
// route answers protobuf requests over WebSocket, the stream-wav client works
// against it, and SIGTERM with a client connected stops it with status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_process.h"
#include "loopback_client.h"
#include "speech-engine.pb.h"
#include "stream_messages.h"

namespace {

namespace fs = std::filesystem;
using speech_engine_test::AudioMessage;
using speech_engine_test::InitMessage;
using speech_engine_test::TranscriptsMessage;

// A model directory written by the fixture tool, with the test
// grapheme-to-phoneme model.
class FixtureModel {
 public:
  FixtureModel() : root_(fs::path(testing::TempDir()) / "stream_process_test_model") {
    fs::remove_all(root_);
    const std::string command = std::string(MAKE_SPEECH_MODEL_BINARY) + " " + root_.string();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make-speech-model failed");
    fs::create_directories(root_ / "g2p");
    fs::create_symlink(G2P_MODEL_FILE, root_ / "g2p/model.fst");
  }
  ~FixtureModel() { fs::remove_all(root_); }
  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

// A second of a tone, at the 16-bit scale.
std::string Tone() {
  std::vector<float> samples(16000);
  for (size_t i = 0; i < samples.size(); i++)
    samples[i] = 8000.0F * static_cast<float>(std::sin(0.2 * static_cast<double>(i)));
  return speech_engine_test::PcmBytes(samples);
}

speech_engine::AlternativesResponse ReadReply(http_server_test::WebSocketClient &client) {
  const http_server_test::WebSocketMessage message = client.Read();
  EXPECT_TRUE(message.is_binary);
  speech_engine::AlternativesResponse response;
  EXPECT_TRUE(response.ParseFromString(message.data));
  return response;
}

TEST(SpeechEngineStreamProcessTest, AnswersTranscriptsRequestsOverTheStreamRoute) {
  FixtureModel model;
  speech_engine_test::EngineProcess engine(SPEECH_ENGINE_BINARY, model.root());
  ASSERT_TRUE(engine.WaitForListening());
  http_server_test::WebSocketClient client(speech_engine_test::kEnginePort, "/stream/");

  client.Send(TranscriptsMessage());                              // before any init: no reply
  client.Send(InitMessage({"cast", "at"}), /*is_binary=*/false);  // text frames count too
  client.Send(TranscriptsMessage());  // nothing heard yet: an empty reply
  const http_server_test::WebSocketMessage empty = client.Read();
  EXPECT_TRUE(empty.is_binary);
  EXPECT_EQ(empty.data, "");

  const std::string tone = Tone();
  client.Send(AudioMessage(tone.substr(0, 6000)));
  client.Send(AudioMessage(tone.substr(6000)));
  client.Send(TranscriptsMessage());
  const speech_engine::AlternativesResponse interim = ReadReply(client);
  ASSERT_GT(interim.alternatives_size(), 0);
  EXPECT_LE(interim.alternatives_size(), 32);
  for (const speech_engine::Alternative &alternative : interim.alternatives()) {
    EXPECT_EQ(alternative.transcript_id().size(), 36u);
    EXPECT_NEAR(alternative.acoustic_cost() + alternative.language_model_cost(), alternative.cost(),
                1e-6 * (1.0 + std::abs(alternative.cost())));
  }

  // More audio continues the utterance.
  client.Send(AudioMessage(tone));
  client.Send(TranscriptsMessage());
  EXPECT_GT(ReadReply(client).alternatives_size(), 0);

  // The command-line client streams a WAV file and prints the alternatives,
  // one per line.
  const std::string command = std::string(STREAM_WAV_BINARY) + " " + ORVANE_SHARED_DIR +
                              "/fixtures/kaldi-generated/audio/speech_a.wav cast";
  const speech_engine_test::CommandResult result = speech_engine_test::RunCommand(command);
  EXPECT_EQ(result.status, 0);
  const std::string &printed = result.output;
  EXPECT_GT(std::count(printed.begin(), printed.end(), '\n'), 0) << printed;

  EXPECT_EQ(engine.Terminate(), 0);
}

}  // namespace
