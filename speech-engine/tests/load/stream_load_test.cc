// Load on the "/stream/" route: 50 streams at once over real WebSockets on
// loopback against one in-process server, each streaming 10 s of audio
// paced in real time with a transcripts request every 0.5 s (10 streams of
// 3 s under the sanitizers). Every request must get exactly one reply, and
// every reply must equal the one the same messages give a stream that runs
// alone (the toolkit-generated model with dither off, so that results are
// deterministic). Prints the resident memory each open stream adds.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_client.h"
#include "server_concurrency.h"
#include "speech_engine_stream.h"
#include "stream_messages.h"
#include "stream_route_server.h"
#include "stream_test_util.h"

namespace {

using speech_engine::SharedGeneratedModel;
using speech_engine::SharedWorld;

// gcc names its sanitizers by macros, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define STREAM_LOAD_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define STREAM_LOAD_SANITIZED
#endif
#endif

constexpr size_t kSampleRate = 16000;
#if defined(STREAM_LOAD_SANITIZED)
// The sanitizers slow decoding more than tenfold: fewer, shorter streams.
constexpr int kStreams = 10;
constexpr size_t kAudioSamples = 3 * kSampleRate;
#else
constexpr int kStreams = 50;
constexpr size_t kAudioSamples = 10 * kSampleRate;
#endif
// Streams send one of this many different message sequences (audio and
// hints), so that the replies of streams alone are computed only this often.
constexpr int kVariants = 5;
constexpr size_t kChunkSamples = kSampleRate / 10;  // one audio message every 0.1 s
constexpr size_t kChunksPerTranscripts = 5;         // a transcripts request every 0.5 s
constexpr auto kChunkDuration = std::chrono::milliseconds(100);

// One client message: audio messages are paced in real time; the server
// answers transcripts requests.
struct Step {
  std::string bytes;
  bool is_audio;
  bool answered;
};

// The messages of variant `variant`: an init with its own hints, then the
// audio of the speech file read from its own starting point (wrapping around).
std::vector<Step> VariantSteps(int variant) {
  static const std::vector<std::vector<std::string>> hint_lists = {{}, {"kit"}, {"dart", "kit"}};
  std::vector<Step> steps{
      {speech_engine_test::InitMessage(hint_lists[variant % hint_lists.size()]), false, false}};
  const std::vector<float> &speech = SharedGeneratedModel().speech_a;
  const size_t offset = variant * speech.size() / kVariants;
  std::vector<float> chunk;
  for (size_t n = 0; n < kAudioSamples; n++) {
    chunk.push_back(speech[(offset + n) % speech.size()]);
    if (chunk.size() < kChunkSamples) continue;
    const std::string pcm = speech_engine_test::PcmBytes(chunk);
    steps.push_back({speech_engine_test::AudioMessage(pcm), true, false});
    chunk.clear();
    if ((n + 1) % (kChunksPerTranscripts * kChunkSamples) == 0)
      steps.push_back({speech_engine_test::TranscriptsMessage(), false, true});
  }
  return steps;
}

// The replies of a stream that gets `steps` alone, in-process.
std::vector<std::string> ReplyBytesAlone(const std::vector<Step> &steps) {
  speech_engine::RecordingConnection connection;
  SpeechEngineStream stream(SharedWorld().resources, &connection);
  for (const Step &step : steps) {
    speech_engine::AudioToAlternativesRequest request;
    request.ParseFromString(step.bytes);
    stream.HandleAudioToAlternatives(request);
  }
  return connection.sent;
}

// A reply in text form without its random transcript identifiers.
std::string Comparable(const std::string &reply_bytes) {
  speech_engine::AlternativesResponse response;
  if (!response.ParseFromString(reply_bytes)) return "unparsable reply";
  for (speech_engine::Alternative &alternative : *response.mutable_alternatives())
    alternative.clear_transcript_id();
  return response.DebugString();
}

// The process's resident memory once freed heap memory has gone back to the
// system, so that it counts what is in use.
size_t ResidentBytes() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  size_t total_pages = 0, resident_pages = 0;
  statm >> total_pages >> resident_pages;
  return resident_pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Lets threads wait until all of them have arrived.
class Barrier {
 public:
  explicit Barrier(int count) : waiting_(count) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (--waiting_ == 0) all_arrived_.notify_all();
    all_arrived_.wait(lock, [this] { return waiting_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_arrived_;
  int waiting_;
};

// What one client saw: its replies, or why it stopped.
struct ClientResult {
  std::vector<std::string> replies;
  std::string error;
};

// Sends the steps with audio paced in real time, reading each reply before
// going on, and waits at `streamed` once every reply is in. Then a new
// utterance answered at once must get a reply of zero bytes, unlike any
// reply before it, so that a surplus reply to an earlier request would be
// read in its place. Closes at the end.
void RunClient(std::uint16_t port, const std::vector<Step> &steps, Barrier &streamed,
               ClientResult &result) {
  bool arrived = false;
  try {
    http_server_test::WebSocketClient client(port, "/stream/");
    const auto start = std::chrono::steady_clock::now();
    int audio_messages = 0;
    for (const Step &step : steps) {
      if (step.is_audio) std::this_thread::sleep_until(start + audio_messages++ * kChunkDuration);
      client.Send(step.bytes);
      if (step.answered) {
        http_server_test::WebSocketMessage reply = client.Read();
        if (!reply.is_binary) result.error = "a reply came in a text frame";
        result.replies.push_back(std::move(reply.data));
      }
    }
    arrived = true;
    streamed.ArriveAndWait();
    client.Send(speech_engine_test::InitMessage({}));
    client.Send(speech_engine_test::TranscriptsMessage());
    if (!client.Read().data.empty()) result.error = "a surplus reply";
    client.Close("done");
  } catch (const std::exception &e) {
    result.error = e.what();
  }
  if (!arrived) streamed.ArriveAndWait();
}

TEST(StreamLoadTest, ConcurrentStreamsGetTheRepliesOfStreamsAlone) {
  std::vector<std::vector<Step>> steps;
  std::vector<std::vector<std::string>> expected;
  for (int v = 0; v < kVariants; v++) {
    steps.push_back(VariantSteps(v));
    expected.push_back(ReplyBytesAlone(steps.back()));
    ASSERT_EQ(expected.back().size(), kAudioSamples / (kChunksPerTranscripts * kChunkSamples));
  }
  // Variants give distinct final replies, so a reply that reached the wrong
  // stream would mostly show.
  for (int v = 1; v < kVariants; v++)
    ASSERT_NE(Comparable(expected[v - 1].back()), Comparable(expected[v].back()));

  // As many worker threads as the engine has.
  speech_engine_test::StreamRouteServer server(
      SharedWorld().resources,
      speech_engine::ServerConcurrency(std::thread::hardware_concurrency()));
  const size_t resident_before = ResidentBytes();
  size_t resident_streaming = 0;
  Barrier streamed(kStreams + 1);
  std::vector<ClientResult> results(kStreams);
  std::vector<std::thread> clients;
  for (int i = 0; i < kStreams; i++)
    clients.emplace_back(RunClient, server.port(), std::cref(steps[i % kVariants]),
                         std::ref(streamed), std::ref(results[i]));
  streamed.ArriveAndWait();
  resident_streaming = ResidentBytes();
  for (std::thread &client : clients) client.join();

  const double per_stream_mib =
      (static_cast<double>(resident_streaming) - resident_before) / kStreams / (1024.0 * 1024.0);
  std::cout << "resident memory per open stream after " << kAudioSamples / kSampleRate
            << " s of audio: " << per_stream_mib << " MiB\n";
  RecordProperty("resident_mib_per_stream", std::to_string(per_stream_mib));

  for (int i = 0; i < kStreams; i++) {
    SCOPED_TRACE("stream " + std::to_string(i));
    EXPECT_EQ(results[i].error, "");
    const std::vector<std::string> &alone = expected[i % kVariants];
    ASSERT_EQ(results[i].replies.size(), alone.size());
    for (size_t r = 0; r < alone.size(); r++)
      EXPECT_EQ(Comparable(results[i].replies[r]), Comparable(alone[r])) << "reply " << r;
  }
  server.Stop();
  EXPECT_TRUE(server.NumStreams() == 0);
}

}  // namespace
