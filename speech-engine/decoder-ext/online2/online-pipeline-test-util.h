// Test helper: the speech engine's feature pipeline settings over the
// toolkit-generated reference model.
#ifndef KALDI_ONLINE2_ONLINE_PIPELINE_TEST_UTIL_H_
#define KALDI_ONLINE2_ONLINE_PIPELINE_TEST_UTIL_H_

#include <string>

#include "decoder-ext/online2/online-nnet2-feature-pipeline.h"
#include "feat/feature-test-util.h"
#include "util/kaldi-io.h"

namespace kaldi {

// Sets the MFCC and i-vector options as the engine's start-up does, but
// with dither 0, and reads the reference model's i-vector extractor.
inline void SetReferencePipelineInfo(OnlineNnet2FeaturePipelineInfo *info) {
  info->mfcc_opts.mel_opts.num_bins = 40;
  info->mfcc_opts.mel_opts.low_freq = 20.0;
  info->mfcc_opts.mel_opts.high_freq = -400.0;
  info->mfcc_opts.num_ceps = 40;
  info->mfcc_opts.use_energy = false;
  info->mfcc_opts.frame_opts.dither = 0.0;
  info->use_ivectors = true;
  OnlineIvectorExtractionInfo &iv = info->ivector_extractor_info;
  const std::string dir = FixturePath("model/export/ivector_extractor/");
  ReadKaldiObject(dir + "final.mat", &iv.lda_mat);
  ReadKaldiObject(dir + "global_cmvn.stats", &iv.global_cmvn_stats);
  ReadKaldiObject(dir + "final.dubm", &iv.diag_ubm);
  ReadKaldiObject(dir + "final.ie", &iv.extractor);
  iv.online_cmvn_iextractor = false;
  iv.splice_opts.left_context = 3;
  iv.splice_opts.right_context = 3;
  iv.ivector_period = 10;
  iv.num_gselect = 5;
  iv.min_post = 0.025;
  iv.posterior_scale = 0.1;
  iv.max_count = 100.0;
  iv.num_cg_iters = 15;
  iv.use_most_recent_ivector = true;
  iv.greedy_ivector_extractor = false;
  iv.max_remembered_frames = 1000;
}

}  // namespace kaldi

#endif  // KALDI_ONLINE2_ONLINE_PIPELINE_TEST_UTIL_H_
