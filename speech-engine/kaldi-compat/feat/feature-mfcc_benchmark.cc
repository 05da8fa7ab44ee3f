// MFCC frames per second with the speech engine's settings (dither 0) over
// a minute of speech, on one thread and by the wall clock;
// tests/tools/time_torchaudio_mfcc.py runs it in turns with torchaudio's
// MFCC on the same file.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include "feat/feature-mfcc.h"
#include "feat/feature-test-util.h"
#include "feat/feature-window.h"

namespace kaldi {
namespace {

void BM_MfccFramesPerSecond(benchmark::State &state) {
  Vector<BaseFloat> speech = ReadWave16(FixturePath("audio/speech_a.wav"));
  int32 reps = 60 * 16000 / speech.Dim();
  Vector<BaseFloat> wave(reps * speech.Dim());
  for (int32 r = 0; r < reps; r++) wave.Range(r * speech.Dim(), speech.Dim()).CopyFromVec(speech);
  MfccOptions opts;
  opts.mel_opts.num_bins = 40;
  opts.mel_opts.low_freq = 20.0;
  opts.mel_opts.high_freq = -400.0;
  opts.num_ceps = 40;
  opts.use_energy = false;
  opts.frame_opts.dither = 0.0;
  openblas_set_num_threads(1);
  MfccComputer computer(opts);
  FeatureWindowFunction window_function(opts.frame_opts);
  int32 num_frames = NumFrames(wave.Dim(), opts.frame_opts);
  Vector<BaseFloat> window, feature(40);
  for (auto _ : state) {
    for (int32 f = 0; f < num_frames; f++) {
      ExtractWindow(0, wave, f, opts.frame_opts, window_function, &window);
      computer.Compute(0.0, 1.0, &window, &feature);
    }
    benchmark::DoNotOptimize(feature.Data());
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(num_frames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MfccFramesPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kaldi
