// Real-time factor of the whole feature pipeline (MFCC and online
// i-vectors) with a UBM of 512 Gaussians and a 100-dimensional extractor,
// random but well-conditioned, fed 8000 samples at a time with the
// i-vector requested once per batch as the looped decodable does.
#include <benchmark/benchmark.h>

#include <chrono>

#include "decoder-ext/online2/online-nnet2-feature-pipeline.h"
#include "feat/feature-test-util.h"

namespace kaldi {
namespace {

// Measures the processing time a feature pipeline needs per second of audio. The model info is
// filled with random matrices once; each iteration then builds a new pipeline from it, feeds the
// recording three times over and reads the newest i-vector after each batch. The sizes in the two
// functions depend on each other (40 cepstra in, 7 spliced frames, 100 i-vector values out), so
// change them together.
void FillRandomModel(OnlineIvectorExtractionInfo *info) {
  const int32 num_gauss = 512, feat_dim = 40, ivector_dim = 100, spliced = 40 * 7;
  // The input is 3 + 1 + 3 = 7 frames of 40 values, 280 in all; the 281st column holds the
  // constant offset of an affine transform.
  info->lda_mat.Resize(feat_dim, spliced + 1);
  info->lda_mat.SetRandn();
  info->lda_mat.Scale(0.05);
  info->global_cmvn_stats.Resize(2, 41);
  // The last column of row 0 is the frame count and row 1 holds sums of squares, so the mean is 0
  // and the variance 100000 / 1000 = 100.
  info->global_cmvn_stats(0, 40) = 1000.0;
  for (int32 d = 0; d < 40; d++) info->global_cmvn_stats(1, d) = 1000.0 * 100.0;
  Vector<BaseFloat> weights(num_gauss);
  weights.Set(1.0 / num_gauss);
  Matrix<BaseFloat> means(num_gauss, feat_dim), vars(num_gauss, feat_dim);
  means.SetRandn();
  vars.Set(1.0);
  info->diag_ubm.SetParameters(weights, means, vars);
  Vector<double> w_vec(num_gauss);
  std::vector<Matrix<double> > M(num_gauss, Matrix<double>(feat_dim, ivector_dim));
  std::vector<SpMatrix<double> > sigma_inv(num_gauss, SpMatrix<double>(feat_dim));
  for (int32 g = 0; g < num_gauss; g++) {
    M[g].SetRandn();
    M[g].Scale(0.1);
    sigma_inv[g].SetUnit();
  }
  info->extractor.SetParameters(w_vec, M, sigma_inv, 10.0);
  info->splice_opts.left_context = 3;
  info->splice_opts.right_context = 3;
  info->ivector_period = 10;
  info->num_gselect = 5;
  info->min_post = 0.025;
  info->posterior_scale = 0.1;
  info->max_count = 100.0;
  info->num_cg_iters = 15;
  info->max_remembered_frames = 1000;
}

void BM_PipelineRealTimeFactor(benchmark::State &state) {
  OnlineNnet2FeaturePipelineInfo info;
  info.mfcc_opts.mel_opts.num_bins = 40;
  info.mfcc_opts.mel_opts.low_freq = 20.0;
  // A value below zero counts down from the Nyquist frequency: 8000 - 400 = 7600 Hz at 16 kHz.
  info.mfcc_opts.mel_opts.high_freq = -400.0;
  info.mfcc_opts.num_ceps = 40;
  info.mfcc_opts.use_energy = false;
  info.use_ivectors = true;
  FillRandomModel(&info.ivector_extractor_info);
  Vector<BaseFloat> speech = ReadWave16(FixturePath("audio/speech_a.wav"));
  Vector<BaseFloat> ivector(100);
  double audio_seconds = 0.0, compute_seconds = 0.0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    OnlineNnet2FeaturePipeline pipeline(info);
    for (int32 rep = 0; rep < 3; rep++) {
      for (int32 pos = 0; pos < speech.Dim(); pos += 8000) {
        pipeline.AcceptWaveform(16000, speech.Range(pos, std::min(8000, speech.Dim() - pos)));
        int32 ready = pipeline.IvectorFeature()->NumFramesReady();
        // With no frame ready the index would be -1, so early batches may skip the request.
        if (ready > 0) pipeline.IvectorFeature()->GetFrame(ready - 1, &ivector);
      }
    }
    compute_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The factor 3.0 must match the number of repetitions in the loop above.
    audio_seconds += 3.0 * speech.Dim() / 16000.0;
    benchmark::DoNotOptimize(ivector.Data());
  }
  state.counters["real_time_factor"] = compute_seconds / audio_seconds;
}
BENCHMARK(BM_PipelineRealTimeFactor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kaldi
