// One stream's recognition cost on three model directories, loaded the way
// the engine loads them: the demo model (tone audio of its words, a hint word
// among them), a realistic-size random TDNN-F model and the small reference
// model of the shared fixtures (speech audio, no hint words). Each transcripts request is answered
// as a stream answers it: the recognizer's interim lattice turned into the reply.
//
// BM_StreamRealTimeFactor: the first 10 s of the audio in 0.5 s messages
// with a transcripts request after each; "real_time_factor" is processing
// time over audio time.
// BM_TranscriptsLatency/<seconds>: the time of one transcripts request after
// that much audio (up to 30 s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feat/feature-test-util.h"
#include "loaded_demo_model.h"
#include "realistic_tdnnf_model.h"
#include "speech_engine_stream.h"
#include "stream_messages.h"
#include "tone_audio.h"
#include "write_demo_model.h"

namespace speech_load {
namespace {

constexpr size_t kSampleRate = 16000;
constexpr size_t kMessageSamples = kSampleRate / 2;
constexpr size_t kStreamSamples = 10 * kSampleRate;
constexpr size_t kAudioSamples = 30 * kSampleRate;

// A loaded model directory with the audio and hint words a stream sends it.
struct Workload {
  std::unique_ptr<demo_model::LoadedDemoModel> model;
  std::vector<float> audio;  // 30 s, 16-bit scale
  std::vector<std::string> hint_words;
};

// The samples repeated to kAudioSamples.
std::vector<float> RepeatedToAudioLength(const std::vector<float> &samples) {
  std::vector<float> audio;
  while (audio.size() < kAudioSamples) audio.insert(audio.end(), samples.begin(), samples.end());
  audio.resize(kAudioSamples);
  return audio;
}

// The fixtures' speech recording repeated to kAudioSamples.
std::vector<float> RepeatedSpeechAudio() {
  return RepeatedToAudioLength(
      PcmToSamples(speech_engine_test::ReadWavData(kaldi::FixturePath("audio/speech_a.wav"))));
}

const Workload &DemoWorkload() {
  static const Workload *workload = [] {
    const std::string root = ORVANE_BINARY_DIR "/speech-engine/benchmarks/demo-model";
    demo_model::WriteDemoModel(root);
    auto *w = new Workload{std::make_unique<demo_model::LoadedDemoModel>(root), {}, {"rust"}};
    const std::vector<std::string> phrase = {"open", "file", "go", "up", "rust", "next", "line"};
    std::vector<std::string> words;
    for (int i = 0; i < 4; i++) words.insert(words.end(), phrase.begin(), phrase.end());
    const std::vector<float> speech =
        demo_model::ToFloat(demo_model::SynthesizeWords(words, demo_model::ToneAudioOptions()));
    w->audio = RepeatedToAudioLength(speech);
    return w;
  }();
  return *workload;
}

const Workload &TdnnfWorkload() {
  static const Workload *workload = [] {
    auto *w = new Workload{
        std::make_unique<demo_model::LoadedDemoModel>(RealisticTdnnfModelRoot()), {}, {}};
    w->audio = RepeatedSpeechAudio();
    return w;
  }();
  return *workload;
}

// The reference model's files linked into a model directory beside the test
// grapheme-to-phoneme model, which the fixtures do not hold.
const Workload &FixtureWorkload() {
  static const Workload *workload = [] {
    namespace fs = std::filesystem;
    const fs::path root = ORVANE_BINARY_DIR "/speech-engine/benchmarks/fixture-model";
    fs::create_directories(root / "g2p");
    fs::copy_file(ORVANE_SOURCE_DIR "/speech-engine/tests/g2p/model.fst", root / "g2p/model.fst",
                  fs::copy_options::overwrite_existing);
    if (!fs::exists(fs::symlink_status(root / "export")))
      fs::create_directory_symlink(kaldi::FixturePath("model/export"), root / "export");
    auto *w = new Workload{std::make_unique<demo_model::LoadedDemoModel>(root.string()), {}, {}};
    w->audio = RepeatedSpeechAudio();
    return w;
  }();
  return *workload;
}

// A started utterance of the workload that answers transcripts requests.
class Utterance {
 public:
  explicit Utterance(const Workload &workload)
      : workload_(workload), recognizer_(workload.model->config()) {
    recognizer_.Init(workload.model->HintFsts(workload.hint_words));
  }

  // Feeds the workload's audio from `begin` to `end` in 0.5 s messages.
  void Stream(size_t begin, size_t end) {
    for (size_t at = begin; at < end; at += kMessageSamples) {
      const auto first = workload_.audio.begin() + at;
      const size_t length = std::min(kMessageSamples, end - at);
      recognizer_.ProcessAudio(std::vector<float>(first, first + length));
    }
  }

  // Answers one transcripts request; returns the number of alternatives.
  int Transcripts() {
    int alternatives = 0;
    recognizer_.GetResponse([&](std::optional<kaldi::Lattice> lattice) {
      const speech_engine::AlternativesResponse reply =
          workload_.model->Alternatives(workload_.hint_words, std::move(lattice));
      alternatives = reply.alternatives_size();
    });
    return alternatives;
  }

 private:
  const Workload &workload_;
  speech_engine::Recognizer recognizer_;
};

void BM_StreamRealTimeFactor(benchmark::State &state, const Workload &(*workload)()) {
  const Workload &w = workload();
  const double audio_seconds = static_cast<double>(kStreamSamples) / kSampleRate;
  int alternatives = 0;
  double real_time_factors = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Utterance utterance(w);
    for (size_t at = 0; at < kStreamSamples; at += kMessageSamples) {
      utterance.Stream(at, at + kMessageSamples);
      alternatives = utterance.Transcripts();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    real_time_factors += elapsed.count() / audio_seconds;
  }
  state.counters["real_time_factor"] =
      benchmark::Counter(real_time_factors, benchmark::Counter::kAvgIterations);
  state.counters["alternatives"] = alternatives;
}
BENCHMARK_CAPTURE(BM_StreamRealTimeFactor, demo, DemoWorkload)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_StreamRealTimeFactor, tdnnf, TdnnfWorkload)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_StreamRealTimeFactor, fixture, FixtureWorkload)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Repeated requests roll back to the same checkpoint, so every iteration
// does the same work.
void BM_TranscriptsLatency(benchmark::State &state, const Workload &(*workload)()) {
  const Workload &w = workload();
  Utterance utterance(w);
  utterance.Stream(0, static_cast<size_t>(state.range(0)) * kSampleRate);
  int alternatives = 0;
  for (auto _ : state) alternatives = utterance.Transcripts();
  state.counters["alternatives"] = alternatives;
}
// Latencies after 1, 5, 10 and 30 s of audio.
void LatencyArguments(benchmark::internal::Benchmark *latency) {
  latency->Arg(1)->Arg(5)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK_CAPTURE(BM_TranscriptsLatency, demo, DemoWorkload)->Apply(LatencyArguments);
BENCHMARK_CAPTURE(BM_TranscriptsLatency, tdnnf, TdnnfWorkload)->Apply(LatencyArguments);
BENCHMARK_CAPTURE(BM_TranscriptsLatency, fixture, FixtureWorkload)->Apply(LatencyArguments);

}  // namespace
}  // namespace speech_load
