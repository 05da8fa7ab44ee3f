// The feature pipeline of online neural-network decoding: MFCC as the
// network input, optionally normalized by online CMVN, and online i-vectors
// computed from the same MFCC.
//
// RevertInputFinished undoes InputFinished on the MFCC, so that an interim
// result can be taken at the end of the audio so far and streaming can then
// go on; every computed frame stays as it is.
#ifndef KALDI_ONLINE2_ONLINE_NNET2_FEATURE_PIPELINE_H_
#define KALDI_ONLINE2_ONLINE_NNET2_FEATURE_PIPELINE_H_

#include <string>

#include "base/kaldi-common.h"
#include "decoder-ext/feat/online-feature.h"
#include "itf/online-feature-itf.h"
#include "matrix/matrix-lib.h"
#include "online2/online-ivector-feature.h"

namespace kaldi {

// The pipeline's settings as option values. The string fields other than
// feature_type name option files, which are not read here: a config naming
// one is refused (see OnlineNnet2FeaturePipelineInfo).
struct OnlineNnet2FeaturePipelineConfig {
  std::string feature_type;  // "mfcc", "plp" or "fbank"
  std::string mfcc_config;
  std::string plp_config;
  std::string fbank_config;
  std::string cmvn_config;
  std::string global_cmvn_stats_rxfilename;
  bool add_pitch;  // pitch features after the base features
  std::string online_pitch_config;
  std::string ivector_extraction_config;
  OnlineSilenceWeightingConfig silence_weighting_config;

  OnlineNnet2FeaturePipelineConfig() : feature_type("mfcc"), add_pitch(false) {}
};

// The settings and models every pipeline shares; filled once, read-only.
struct OnlineNnet2FeaturePipelineInfo {
  std::string feature_type;
  MfccOptions mfcc_opts;
  bool add_pitch;
  bool use_cmvn;  // online CMVN of the network input
  OnlineCmvnOptions cmvn_opts;
  Matrix<double> global_cmvn_stats;
  bool use_ivectors;
  OnlineIvectorExtractionInfo ivector_extractor_info;
  OnlineSilenceWeightingConfig silence_weighting_config;

  // Feature type "mfcc", no pitch, no CMVN, no i-vectors until set.
  OnlineNnet2FeaturePipelineInfo();

  // Takes the feature type and silence weighting from the config. Option
  // files are not read here: a config naming one raises an error.
  explicit OnlineNnet2FeaturePipelineInfo(const OnlineNnet2FeaturePipelineConfig &config);

  BaseFloat FrameShiftInSeconds() const;
  int32 IvectorDim() const {
    return use_ivectors ? ivector_extractor_info.extractor.IvectorDim() : -1;
  }

  OnlineNnet2FeaturePipelineInfo(const OnlineNnet2FeaturePipelineInfo &) = delete;
  OnlineNnet2FeaturePipelineInfo &operator=(const OnlineNnet2FeaturePipelineInfo &) = delete;
};

class OnlineNnet2FeaturePipeline : public OnlineFeatureInterface {
 public:
  // info must outlive the pipeline. Only the feature type "mfcc" without
  // pitch is available; others raise an error.
  explicit OnlineNnet2FeaturePipeline(const OnlineNnet2FeaturePipelineInfo &info);
  ~OnlineNnet2FeaturePipeline() override;

  OnlineNnet2FeaturePipeline(const OnlineNnet2FeaturePipeline &) = delete;
  OnlineNnet2FeaturePipeline &operator=(const OnlineNnet2FeaturePipeline &) = delete;

  // The network input followed by the i-vector.
  int32 Dim() const override { return dim_; }
  bool IsLastFrame(int32 frame) const override { return final_feature_->IsLastFrame(frame); }
  int32 NumFramesReady() const override { return final_feature_->NumFramesReady(); }
  void GetFrame(int32 frame, VectorBase<BaseFloat> *feat) override {
    final_feature_->GetFrame(frame, feat);
  }
  BaseFloat FrameShiftInSeconds() const override { return info_.FrameShiftInSeconds(); }

  // Pass through to the i-vector feature; nothing without i-vectors.
  void SetAdaptationState(const OnlineIvectorExtractorAdaptationState &adaptation_state);
  void GetAdaptationState(OnlineIvectorExtractorAdaptationState *adaptation_state) const;

  // Feeds the MFCC; errors as OnlineGenericBaseFeature::AcceptWaveform.
  void AcceptWaveform(BaseFloat sampling_rate, const VectorBase<BaseFloat> &waveform);
  // Marks the MFCC input finished.
  void InputFinished();
  // Clears the mark that InputFinished set on the MFCC.
  void RevertInputFinished();

  // The network's "input" features (not owned by the caller).
  OnlineFeatureInterface *InputFeature() { return nnet3_feature_; }
  // The network's "ivector" features; null without i-vectors.
  OnlineFeatureInterface *IvectorFeature() { return ivector_feature_; }
  const OnlineIvectorFeature *IvectorFeature() const { return ivector_feature_; }

 private:
  const OnlineNnet2FeaturePipelineInfo &info_;
  OnlineBaseFeature *base_feature_;                      // owned
  OnlineGenericBaseFeature<MfccComputer> *mfcc_feature;  // the same object as base_feature_
  OnlineCmvn *cmvn_feature_;                             // owned; null without CMVN
  OnlineFeatureInterface *feature_plus_optional_cmvn_;
  OnlineIvectorFeature *ivector_feature_;  // owned; null without i-vectors
  OnlineFeatureInterface *nnet3_feature_;
  OnlineFeatureInterface *final_feature_;  // owned when it is an append feature
  int32 dim_;
};

}  // namespace kaldi

#endif  // KALDI_ONLINE2_ONLINE_NNET2_FEATURE_PIPELINE_H_
