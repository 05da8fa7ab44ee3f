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

namespace speech_engine {
namespace {

const size_t kMessageSamples = 8000;  // 0.5 s at 16 kHz

// One utterance in messages of kMessageSamples, an interim result after
// each; returns the last result.
std::optional<kaldi::Lattice> Recognize(const RecognizerConfig &config,
                                        const Recognizer::HintFsts &hint_fsts,
                                        const std::vector<float> &audio) {
  Recognizer recognizer(config);
  recognizer.Init(hint_fsts);
  std::optional<kaldi::Lattice> lattice;
  auto keep = [&](std::optional<kaldi::Lattice> result) { lattice = std::move(result); };
  for (size_t begin = 0; begin < audio.size(); begin += kMessageSamples) {
    const size_t end = std::min(audio.size(), begin + kMessageSamples);
    recognizer.ProcessAudio(std::vector<float>(audio.begin() + begin, audio.begin() + end));
    recognizer.GetResponse(keep);
  }
  return lattice;
}

// Runs recognize once per iteration and sets the real_time_factor counter.
template <typename Recognize>
void MeasureRealTimeFactor(benchmark::State &state, size_t audio_samples, Recognize recognize) {
  const double audio_seconds = static_cast<double>(audio_samples) / 16000.0;
  double real_time_factors = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    recognize();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    real_time_factors += elapsed.count() / audio_seconds;
  }
  state.counters["real_time_factor"] =
      benchmark::Counter(real_time_factors, benchmark::Counter::kAvgIterations);
}

const demo_model::LoadedDemoModel &DemoModel() {
  static const demo_model::LoadedDemoModel *model = [] {
    std::string root = std::filesystem::temp_directory_path() / "demo_recognizer_benchmark_root";
    std::filesystem::remove_all(root);
    demo_model::WriteDemoModel(root);
    return new demo_model::LoadedDemoModel(root);
  }();
  return *model;
}

// About 10 s of words, with a hint word among them.
std::vector<float> TenSeconds() {
  std::vector<std::string> words;
  const std::vector<std::string> phrase = {"open", "file", "go", "up", "rust", "next", "line"};
  while (words.size() < 4 * phrase.size()) words.insert(words.end(), phrase.begin(), phrase.end());
  std::vector<float> samples =
      demo_model::ToFloat(demo_model::SynthesizeWords(words, demo_model::ToneAudioOptions()));
  samples.resize(10 * demo_model::kSampleRate, 0.0F);
  return samples;
}

void BM_RecognizerWithInterimResults(benchmark::State &state) {
  const std::vector<float> audio = TenSeconds();
  const std::vector<std::string> hints = {"rust"};
  const Recognizer::HintFsts hint_fsts = DemoModel().HintFsts(hints);
  size_t alternatives = 0;
  MeasureRealTimeFactor(state, audio.size(), [&] {
    std::optional<kaldi::Lattice> lattice = Recognize(DemoModel().config(), hint_fsts, audio);
    alternatives += DemoModel().Alternatives(hints, std::move(lattice)).alternatives_size();
  });
  benchmark::DoNotOptimize(alternatives);
}
BENCHMARK(BM_RecognizerWithInterimResults)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  size_t lattice_states = 0;
  MeasureRealTimeFactor(state, model.speech_a.size(), [&] {
    std::optional<kaldi::Lattice> lattice =
        Recognize(model.config, model.NoHints(), model.speech_a);
    if (lattice.has_value()) lattice_states += lattice->NumStates();
  });
  benchmark::DoNotOptimize(lattice_states);
}
BENCHMARK(BM_FixtureRecognizerWithInterimResults)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace speech_engine
