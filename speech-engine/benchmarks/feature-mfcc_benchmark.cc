// MFCC frames per second with the speech engine's settings (dither 0) over
// a minute of speech, on one thread and by the wall clock;
// speech-engine/tools/mfcc-reference/time_torchaudio_mfcc.py runs it in turns
// with torchaudio's MFCC on the same file.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>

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
  // Frames go through in groups of 50, as an 8000-sample piece of audio
  // gives them to the online features.
  const int32 group = 50;
  Matrix<BaseFloat> windows(group, opts.frame_opts.PaddedWindowSize()), features(group, 40);
  Vector<BaseFloat> window, raw_log_energies(group);
  for (auto _ : state) {
    for (int32 first = 0; first < num_frames; first += group) {
      int32 count = std::min(group, num_frames - first);
      for (int32 i = 0; i < count; i++) {
        ExtractWindow(0, wave, first + i, opts.frame_opts, window_function, &window);
        windows.Row(i).CopyFromVec(window);
      }
      SubMatrix<BaseFloat> these_windows(windows, 0, count, 0, windows.NumCols()),
          these_features(features, 0, count, 0, 40);
      computer.ComputeFrames(raw_log_energies.Range(0, count), 1.0, &these_windows,
                             &these_features);
    }
    benchmark::DoNotOptimize(features.Data());
  }
  state.counters["frames_per_second"] = benchmark::Counter(
      static_cast<double>(num_frames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MfccFramesPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kaldi
