// Real-time factor of one recognizer, audio fed in 0.5 s messages with an
// interim result after each; the result after the last message is the final
// one. On the demo model: 10 s of tone audio, the final result turned into
// its reply. On the toolkit-generated model (602-state graph): its speech
// file, features to lattice, with the server's default dither. The
// "real_time_factor" counter is processing time over audio time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "loaded_demo_model.h"
#include "recognizer_test_util.h"
#include "tone_audio.h"
#include "write_demo_model.h"

namespace demo_model {
namespace {

const size_t kChunk = kSampleRate / 2;

const LoadedDemoModel &Model() {
  static const LoadedDemoModel *model = [] {
    std::string root = std::filesystem::temp_directory_path() / "demo_recognizer_benchmark_root";
    std::filesystem::remove_all(root);
    WriteDemoModel(root);
    return new LoadedDemoModel(root);
  }();
  return *model;
}

// About 10 s of words, with a hint word among them.
std::vector<float> TenSeconds() {
  std::vector<std::string> words;
  const std::vector<std::string> phrase = {"open", "file", "go", "up", "rust", "next", "line"};
  while (words.size() < 4 * phrase.size()) words.insert(words.end(), phrase.begin(), phrase.end());
  std::vector<float> samples = ToFloat(SynthesizeWords(words, ToneAudioOptions()));
  samples.resize(10 * kSampleRate, 0.0F);
  return samples;
}

void BM_RecognizerWithInterimResults(benchmark::State &state) {
  const std::vector<float> audio = TenSeconds();
  const std::vector<std::string> hints = {"rust"};
  const speech_engine::Recognizer::HintFsts hint_fsts = Model().HintFsts(hints);
  const double audio_seconds = static_cast<double>(audio.size()) / kSampleRate;
  size_t alternatives = 0;
  double real_time_factors = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    speech_engine::Recognizer recognizer(Model().config());
    recognizer.Init(hint_fsts);
    std::optional<kaldi::Lattice> lattice;
    auto keep = [&](std::optional<kaldi::Lattice> result) { lattice = std::move(result); };
    for (size_t begin = 0; begin < audio.size(); begin += kChunk) {
      recognizer.ProcessAudio(
          std::vector<float>(audio.begin() + begin, audio.begin() + begin + kChunk));
      recognizer.GetResponse(keep);
    }
    alternatives += Model().Alternatives(hints, std::move(lattice)).alternatives_size();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    real_time_factors += elapsed.count() / audio_seconds;
  }
  benchmark::DoNotOptimize(alternatives);
  state.counters["real_time_factor"] =
      benchmark::Counter(real_time_factors, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RecognizerWithInterimResults)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace demo_model

namespace speech_engine {
namespace {

// The toolkit-generated model with the dither that start-up leaves in place.
const GeneratedModel &DitheredModel() {
  static const GeneratedModel *model = [] {
    auto *loaded = new GeneratedModel();
    loaded->models.feature_info.mfcc_opts.frame_opts.dither =
        kaldi::FrameExtractionOptions().dither;
    return loaded;
  }();
  return *model;
}

void BM_FixtureRecognizerWithInterimResults(benchmark::State &state) {
  const GeneratedModel &model = DitheredModel();
  const std::vector<float> &audio = model.speech_a;
  const size_t chunk = 8000;
  const double audio_seconds = static_cast<double>(audio.size()) / 16000.0;
  size_t lattice_states = 0;
  double real_time_factors = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    Recognizer recognizer(model.config);
    recognizer.Init(model.NoHints());
    std::optional<kaldi::Lattice> lattice;
    auto keep = [&](std::optional<kaldi::Lattice> result) { lattice = std::move(result); };
    for (size_t begin = 0; begin < audio.size(); begin += chunk) {
      const size_t end = std::min(audio.size(), begin + chunk);
      recognizer.ProcessAudio(std::vector<float>(audio.begin() + begin, audio.begin() + end));
      recognizer.GetResponse(keep);
    }
    if (lattice.has_value()) lattice_states += lattice->NumStates();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    real_time_factors += elapsed.count() / audio_seconds;
  }
  benchmark::DoNotOptimize(lattice_states);
  state.counters["real_time_factor"] =
      benchmark::Counter(real_time_factors, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FixtureRecognizerWithInterimResults)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace speech_engine
