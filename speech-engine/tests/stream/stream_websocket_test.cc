// The "/stream/" route over a real WebSocket on loopback with protobuf
// messages: replies only to transcripts requests after an init, interim
// results that let the utterance continue, reverts, a second utterance, text
// frames, one connection closing while another goes on, and a request
// beyond a bound closing its connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "loopback_client.h"
#include "speech_engine_stream.h"
#include "stderr_capture.h"
#include "stream_messages.h"
#include "stream_route_server.h"
#include "stream_test_util.h"

namespace {

using speech_engine::AlternativesResponse;
using speech_engine::AudioToAlternativesRequest;
using speech_engine::SharedGeneratedModel;
using speech_engine::SharedWorld;
using speech_engine_test::InitMessage;
using speech_engine_test::RevertMessage;
using speech_engine_test::TranscriptsMessage;

// Samples [begin, end) of the speech file as one audio request.
std::string AudioBytes(size_t begin, size_t end) {
  const std::vector<float> &wave = SharedGeneratedModel().speech_a;
  return speech_engine_test::AudioMessage(speech_engine_test::PcmBytes(
      std::vector<float>(wave.begin() + begin, wave.begin() + std::min(end, wave.size()))));
}

AlternativesResponse ReadReply(http_server_test::WebSocketClient &client) {
  http_server_test::WebSocketMessage message = client.Read();
  EXPECT_TRUE(message.is_binary);
  AlternativesResponse response;
  EXPECT_TRUE(response.ParseFromString(message.data));
  return response;
}

// Whether some alternative holds `word` as a whole word.
bool HasWord(const AlternativesResponse &response, const std::string &word) {
  for (const speech_engine::Alternative &alternative : response.alternatives())
    if ((" " + alternative.transcript() + " ").find(" " + word + " ") != std::string::npos)
      return true;
  return false;
}

// A client on the route and an in-process stream that gets the same
// requests: every reply over the wire must equal the in-process one (apart
// from the random identifiers), so that the route sends exactly the replies
// the stream makes, in order.
struct MirroredClient {
  http_server_test::WebSocketClient client;
  speech_engine::RecordingConnection local_connection;
  SpeechEngineStream local{SharedWorld().resources, &local_connection};
  size_t replies = 0;

  explicit MirroredClient(std::uint16_t port) : client(port, "/stream/") {}

  void Send(const std::string &bytes, bool is_binary = true) {
    client.Send(bytes, is_binary);
    AudioToAlternativesRequest request;
    request.ParseFromString(bytes);
    orvane_testing::StderrCapture silenced;
    local.HandleAudioToAlternatives(request);
  }

  // Reads the next reply and checks it against the in-process one.
  AlternativesResponse Read() {
    const http_server_test::WebSocketMessage message = client.Read();
    EXPECT_TRUE(message.is_binary);
    AlternativesResponse response;
    EXPECT_TRUE(response.ParseFromString(message.data));
    EXPECT_EQ(local_connection.sent.size(), replies + 1);
    if (local_connection.sent.size() <= replies) return response;
    const std::string &expected_bytes = local_connection.sent[replies++];
    EXPECT_EQ(message.data.size(), expected_bytes.size());
    AlternativesResponse expected;
    expected.ParseFromString(expected_bytes);
    EXPECT_EQ(response.alternatives_size(), expected.alternatives_size());
    for (int i = 0; i < std::min(response.alternatives_size(), expected.alternatives_size()); i++) {
      EXPECT_EQ(response.alternatives(i).transcript(), expected.alternatives(i).transcript());
      EXPECT_EQ(response.alternatives(i).cost(), expected.alternatives(i).cost());
      EXPECT_EQ(response.alternatives(i).language_model_cost(),
                expected.alternatives(i).language_model_cost());
      EXPECT_EQ(response.alternatives(i).transcript_id().size(), 36u);
    }
    return response;
  }
};

TEST(StreamWebSocketTest, UtterancesOverLoopback) {
  speech_engine_test::StreamRouteServer server(SharedWorld().resources);
  const size_t total = SharedGeneratedModel().speech_a.size();
  MirroredClient c(server.port());
  c.Send(TranscriptsMessage());  // before any init: no reply
  c.Send(AudioBytes(0, 8000));   // dropped
  c.Send(RevertMessage());
  // Hints in the word list (the) and out of it (dart, kit).
  c.Send(InitMessage({"kit", "the", "dart"}));
  c.Send(TranscriptsMessage());
  EXPECT_EQ(c.Read().ByteSizeLong(), 0u);  // nothing heard yet: zero bytes
  c.Send(AudioBytes(0, 100));
  c.Send(TranscriptsMessage());
  EXPECT_EQ(c.Read().ByteSizeLong(), 0u);  // no frame decoded: zero bytes

  // The first utterance goes on with the rest of the file in one message;
  // the hint word kit is reported with its own text.
  c.Send(AudioBytes(100, total));
  c.Send(TranscriptsMessage());
  const AlternativesResponse first = c.Read();
  EXPECT_EQ(first.alternatives_size(), 32);
  EXPECT_TRUE(HasWord(first, "kit"));

  // Second utterance, started by a text frame: chunks of various sizes with
  // interim results between them; the last result covers all, and asking
  // twice without audio between gives the same alternatives.
  c.Send(InitMessage({}), /*is_binary=*/false);
  const std::vector<size_t> bounds{0, 3000, 3001, 11001, 20000, 24000, total};
  AlternativesResponse interim;
  for (size_t i = 0; i + 1 < bounds.size(); i++) {
    c.Send(AudioBytes(bounds[i], bounds[i + 1]));
    c.Send(TranscriptsMessage());
    interim = c.Read();
  }
  c.Send(TranscriptsMessage());
  const AlternativesResponse second = c.Read();
  EXPECT_GT(second.alternatives_size(), 1);
  ASSERT_EQ(second.alternatives_size(), interim.alternatives_size());
  for (int i = 0; i < second.alternatives_size(); i++)
    EXPECT_EQ(second.alternatives(i).transcript(), interim.alternatives(i).transcript());
  EXPECT_FALSE(HasWord(second, "kit"));

  // Revert: back to the first utterance, its hint list with it.
  c.Send(RevertMessage());
  c.Send(TranscriptsMessage(), /*is_binary=*/false);
  const AlternativesResponse reverted = c.Read();
  ASSERT_EQ(reverted.alternatives_size(), first.alternatives_size());
  for (int i = 0; i < first.alternatives_size(); i++)
    EXPECT_EQ(reverted.alternatives(i).transcript(), first.alternatives(i).transcript());
  c.client.Close("done");
}

TEST(StreamWebSocketTest, ClosingOneConnectionLeavesTheOthers) {
  speech_engine_test::StreamRouteServer server(SharedWorld().resources);
  http_server_test::WebSocketClient a(server.port(), "/stream/");
  http_server_test::WebSocketClient b(server.port(), "/stream/");
  for (auto *client : {&a, &b}) {
    client->Send(InitMessage({}));
    client->Send(AudioBytes(0, 16000));
  }
  a.Close("bye");
  b.Send(AudioBytes(16000, 40000));
  b.Send(TranscriptsMessage());
  EXPECT_GT(ReadReply(b).alternatives_size(), 0);
  b.Close("done");
  // Both close callbacks have run once the server stops.
  server.Stop();
  EXPECT_EQ(server.NumStreams(), 0u);
}

// Past a bound the client gets the close code and a reason that names the
// bound; the other connections go on.
TEST(StreamWebSocketTest, ARequestBeyondABoundClosesOnlyItsConnection) {
  namespace websocket = boost::beast::websocket;
  speech_engine_test::StreamRouteServer server(SharedWorld().resources);
  http_server_test::WebSocketClient other(server.port(), "/stream/");
  other.Send(InitMessage({}));
  struct Case {
    std::string message;
    websocket::close_code code;
    std::string reason;
  };
  const Case cases[] = {
      {speech_engine_test::AudioMessage(std::string((1 << 20) + 1, '\0')),
       websocket::close_code::too_big,
       "audio request of 1048577 bytes exceeds the limit of 1048576 bytes per audio request"},
      {InitMessage(std::vector<std::string>(2001, "the")), websocket::close_code::policy_error,
       "init request of 2001 hint words exceeds the limit of 2000 hint words"},
  };
  for (const Case &c : cases) {
    http_server_test::WebSocketClient client(server.port(), "/stream/");
    client.Send(InitMessage({}));
    orvane_testing::StderrCapture capture;
    client.Send(c.message);
    client.Send(TranscriptsMessage());
    EXPECT_EQ(client.ReadUntilClosed(), websocket::error::closed);
    EXPECT_EQ(client.CloseCode(), c.code);
    EXPECT_EQ(client.CloseReason(), c.reason);
    EXPECT_EQ(capture.Text(), "Stream closed: " + c.reason + "\n");
  }
  other.Send(AudioBytes(0, 16000));
  other.Send(TranscriptsMessage());
  EXPECT_GT(ReadReply(other).alternatives_size(), 0);
}

}  // namespace
