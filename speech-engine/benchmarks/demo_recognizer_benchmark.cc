// Real-time factor of one recognizer on the demo model: 10 s of tone audio
// fed in 0.5 s messages, an interim result after each, and the final result
// turned into its reply. The "real_time_factor" counter is processing time
// over audio time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "loaded_demo_model.h"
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
