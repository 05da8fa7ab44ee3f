// Each bound of stream_limits.h: a request at the bound is handled, one past
// it closes the connection with the bound's close code and a reason that
// names it, and the stream then ignores every request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "speech_engine_stream.h"
#include "stderr_capture.h"
#include "stream_limits.h"
#include "stream_test_util.h"

namespace {

using speech_engine::AudioToAlternativesRequest;
using speech_engine::Init;
using speech_engine::RecordingConnection;
using speech_engine::SharedWorld;
using speech_engine::Transcripts;

AudioToAlternativesRequest AudioOfBytes(size_t size) {
  AudioToAlternativesRequest request;
  request.mutable_audio_request()->set_audio(std::string(size, '\0'));
  return request;
}

// Recognizers that only buffer, so that minutes of audio cost no decoding.
const StreamResources &BufferingResources() {
  static const speech_engine::RecognizerConfig config = [] {
    speech_engine::RecognizerConfig buffering = *SharedWorld().resources.recognizer_config;
    buffering.min_pending_samples = std::numeric_limits<std::uint64_t>::max();
    return buffering;
  }();
  static const StreamResources resources = [] {
    StreamResources buffering = SharedWorld().resources;
    buffering.recognizer_config = &config;
    return buffering;
  }();
  return resources;
}

struct Case {
  const char *bound;
  std::vector<AudioToAlternativesRequest> within;  // after an init request
  AudioToAlternativesRequest beyond;
  std::uint16_t code;
  std::string reason;
};

std::vector<Case> Cases() {
  const size_t mebibyte = 1 << 20;
  // 300 s at 16 kHz: nine requests of 1 MiB (524288 samples each) and the
  // rest, the last sample given as two single bytes.
  std::vector<AudioToAlternativesRequest> five_minutes(9, AudioOfBytes(mebibyte));
  five_minutes.push_back(AudioOfBytes(2 * (4800000 - 9 * 524288) - 1));
  five_minutes.push_back(AudioOfBytes(1));
  const std::string vocabulary_word = SharedWorld().words->Find(1);
  return {
      {"bytes per audio request",
       {AudioOfBytes(mebibyte)},
       AudioOfBytes(mebibyte + 1),
       1009,
       "audio request of 1048577 bytes exceeds the limit of 1048576 bytes per audio request"},
      {"seconds per utterance", five_minutes, AudioOfBytes(2), 1008,
       "utterance exceeds the limit of 300 seconds of audio"},
      {"hint words per init request",
       {Init(std::vector<std::string>(2000, vocabulary_word))},
       Init(std::vector<std::string>(2001, vocabulary_word)),
       1008,
       "init request of 2001 hint words exceeds the limit of 2000 hint words"},
      {"bytes per hint word",
       {Init({std::string(100, 'a')})},
       Init({"dart", std::string(101, 'a')}),
       1008,
       "hint word of 101 bytes exceeds the limit of 100 bytes per hint word"},
  };
}

TEST(StreamLimitsTest, ARequestBeyondABoundClosesTheConnectionNamingTheBound) {
  for (Case &c : Cases()) {
    SCOPED_TRACE(c.bound);
    RecordingConnection connection;
    SpeechEngineStream stream(BufferingResources(), &connection);
    AudioToAlternativesRequest init = Init({});
    stream.HandleAudioToAlternatives(init);
    {
      orvane_testing::StderrCapture silenced;
      for (AudioToAlternativesRequest &request : c.within)
        stream.HandleAudioToAlternatives(request);
    }
    EXPECT_TRUE(connection.closes.empty());
    {
      orvane_testing::StderrCapture capture;
      stream.HandleAudioToAlternatives(c.beyond);
      EXPECT_EQ(capture.Text(), "Stream closed: " + c.reason + "\n");
    }
    ASSERT_EQ(connection.closes.size(), 1u);
    EXPECT_EQ(connection.closes[0].code, c.code);
    EXPECT_EQ(connection.closes[0].reason, c.reason);
    EXPECT_LE(c.reason.size(), 123u);  // what a close frame holds

    // Closed: nothing more is handled.
    AudioToAlternativesRequest transcripts = Transcripts();
    stream.HandleAudioToAlternatives(transcripts);
    stream.HandleAudioToAlternatives(c.beyond);
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_EQ(connection.closes.size(), 1u);
  }
}

}  // namespace
