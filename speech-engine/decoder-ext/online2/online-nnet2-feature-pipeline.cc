/*
 * Builds a chain of feature stages for one stream from shared settings and feeds audio into its
 * first stage. The MFCC stage feeds an optional CMVN stage and, separately, an optional i-vector
 * stage. Callers can read the network input and the i-vector apart, or both joined in one frame.
 * Stages hold pointers to earlier ones, so the order of construction and deletion matters.
 */
#include "decoder-ext/online2/online-nnet2-feature-pipeline.h"

namespace kaldi {

OnlineNnet2FeaturePipelineInfo::OnlineNnet2FeaturePipelineInfo()
    : feature_type("mfcc"), add_pitch(false), use_cmvn(false), use_ivectors(false) {}

OnlineNnet2FeaturePipelineInfo::OnlineNnet2FeaturePipelineInfo(
    const OnlineNnet2FeaturePipelineConfig &config)
    : feature_type(config.feature_type),
      add_pitch(config.add_pitch),
      use_cmvn(false),
      use_ivectors(false),
      silence_weighting_config(config.silence_weighting_config) {
  // "plp" and "fbank" pass this check, yet the pipeline constructor still refuses them; an info
  // object may exist that no pipeline can be built from.
  if (feature_type != "mfcc" && feature_type != "plp" && feature_type != "fbank")
    KALDI_ERR << "Invalid feature type: " << feature_type
              << ". Supported feature types: mfcc, plp, fbank.";
  // Each option name is paired with its string so that the error can say which setting was given;
  // the first non-empty one in this order is reported.
  const std::pair<const char *, const std::string *> files[] = {
      {"--mfcc-config", &config.mfcc_config},
      {"--plp-config", &config.plp_config},
      {"--fbank-config", &config.fbank_config},
      {"--cmvn-config", &config.cmvn_config},
      {"--global-cmvn-stats", &config.global_cmvn_stats_rxfilename},
      {"--online-pitch-config", &config.online_pitch_config},
      {"--ivector-extraction-config", &config.ivector_extraction_config}};
  for (const auto &file : files)
    if (!file.second->empty())
      KALDI_ERR << "Option files are not read here; set the settings directly instead of "
                << file.first << "=" << *file.second;
}

BaseFloat OnlineNnet2FeaturePipelineInfo::FrameShiftInSeconds() const {
  // The shift comes from the MFCC options whatever feature_type says; 10 ms gives 0.01.
  return mfcc_opts.frame_opts.frame_shift_ms / 1000.0f;
}

OnlineNnet2FeaturePipeline::OnlineNnet2FeaturePipeline(const OnlineNnet2FeaturePipelineInfo &info)
    : info_(info),
      base_feature_(nullptr),
      mfcc_feature(nullptr),
      cmvn_feature_(nullptr),
      feature_plus_optional_cmvn_(nullptr),
      ivector_feature_(nullptr),
      nnet3_feature_(nullptr),
      final_feature_(nullptr),
      dim_(0) {
  // Both refusals come before the first allocation: KALDI_ERR throws, and the destructor does not
  // run for an object whose constructor threw.
  if (info_.feature_type != "mfcc")
    KALDI_ERR << "Feature type " << info_.feature_type << " is not available; use mfcc.";
  if (info_.add_pitch) KALDI_ERR << "Pitch features are not available.";
  mfcc_feature = new OnlineGenericBaseFeature<MfccComputer>(info_.mfcc_opts);
  base_feature_ = mfcc_feature;

  if (info_.use_cmvn) {
    KALDI_ASSERT(info_.global_cmvn_stats.NumRows() != 0);
    cmvn_feature_ =
        new OnlineCmvn(info_.cmvn_opts, OnlineCmvnState(info_.global_cmvn_stats), base_feature_);
    feature_plus_optional_cmvn_ = cmvn_feature_;
  } else {
    feature_plus_optional_cmvn_ = base_feature_;
  }
  // This pointer leaves out the i-vector, which the network takes as a separate input;
  // final_feature_ below is the joined view behind Dim() and GetFrame().
  nnet3_feature_ = feature_plus_optional_cmvn_;
  if (info_.use_ivectors) {
    // The i-vector path applies its own CMVN to the raw MFCC.
    ivector_feature_ = new OnlineIvectorFeature(info_.ivector_extractor_info, base_feature_);
    final_feature_ = new OnlineAppendFeature(feature_plus_optional_cmvn_, ivector_feature_);
  } else {
    final_feature_ = feature_plus_optional_cmvn_;
  }
  dim_ = final_feature_->Dim();
}

// Without i-vectors, final_feature_ is the same object as feature_plus_optional_cmvn_, so deleting
// it unconditionally would free the CMVN or MFCC stage twice. Stages that were not built are null,
// and deleting null does nothing.
OnlineNnet2FeaturePipeline::~OnlineNnet2FeaturePipeline() {
  // Users before what they use; mfcc_feature is base_feature_.
  if (final_feature_ != feature_plus_optional_cmvn_) delete final_feature_;
  delete ivector_feature_;
  delete cmvn_feature_;
  delete base_feature_;
}

void OnlineNnet2FeaturePipeline::SetAdaptationState(
    const OnlineIvectorExtractorAdaptationState &adaptation_state) {
  if (info_.use_ivectors) ivector_feature_->SetAdaptationState(adaptation_state);
}

void OnlineNnet2FeaturePipeline::GetAdaptationState(
    OnlineIvectorExtractorAdaptationState *adaptation_state) const {
  // Without i-vectors the caller's object is left as it was.
  if (info_.use_ivectors) ivector_feature_->GetAdaptationState(adaptation_state);
}

void OnlineNnet2FeaturePipeline::AcceptWaveform(BaseFloat sampling_rate,
                                                const VectorBase<BaseFloat> &waveform) {
  base_feature_->AcceptWaveform(sampling_rate, waveform);
}

void OnlineNnet2FeaturePipeline::InputFinished() { base_feature_->InputFinished(); }

void OnlineNnet2FeaturePipeline::RevertInputFinished() { mfcc_feature->RevertInputFinished(); }

}  // namespace kaldi
