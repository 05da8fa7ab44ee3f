// Online i-vector extraction: an i-vector per frame, re-estimated from the
// frames so far (spliced, LDA-projected MFCC; Gaussian posteriors from a
// diagonal UBM on the online-CMVN'd copy of the same features).
#ifndef KALDI_ONLINE2_ONLINE_IVECTOR_FEATURE_H_
#define KALDI_ONLINE2_ONLINE_IVECTOR_FEATURE_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/kaldi-common.h"
#include "feat/online-feature.h"
#include "gmm/diag-gmm.h"
#include "itf/online-feature-itf.h"
#include "ivector/ivector-extractor.h"
#include "ivector/online-ivector-estimation-stats.h"
#include "matrix/matrix-lib.h"

namespace kaldi {

// The loaded models and settings that every OnlineIvectorFeature shares.
struct OnlineIvectorExtractionInfo {
  Matrix<BaseFloat> lda_mat;         // rows = UBM dim; cols = spliced dim (+ 1 for an offset)
  Matrix<double> global_cmvn_stats;  // 2 x (MFCC dim + 1)
  OnlineCmvnOptions cmvn_opts;
  bool online_cmvn_iextractor;  // statistics from the CMVN'd features, not the raw ones
  OnlineSpliceOptions splice_opts;
  DiagGmm diag_ubm;
  IvectorExtractor extractor;

  int32 ivector_period;  // frames between estimates when not using the most recent
  int32 num_gselect;     // Gaussians kept per frame
  BaseFloat min_post;    // posterior pruning threshold
  BaseFloat posterior_scale;
  BaseFloat max_count;  // count beyond which the prior grows with the data; 0 = never
  int32 num_cg_iters;
  bool use_most_recent_ivector;     // re-estimate for every requested frame
  bool greedy_ivector_extractor;    // use all frames ready, not just up to the requested one
  BaseFloat max_remembered_frames;  // frames carried over in an adaptation state

  OnlineIvectorExtractionInfo();

  // Aborts (assertion) when the models and settings do not fit together.
  void Check() const;

  // The MFCC dimension the models expect.
  int32 ExpectedFeatureDim() const;

  OnlineIvectorExtractionInfo(const OnlineIvectorExtractionInfo &) = delete;
  OnlineIvectorExtractionInfo &operator=(const OnlineIvectorExtractionInfo &) = delete;
};

// What an utterance passes on to the next one of the same speaker.
struct OnlineIvectorExtractorAdaptationState {
  OnlineCmvnState cmvn_state;
  OnlineIvectorEstimationStats ivector_stats;

  // The fresh state: global CMVN stats, i-vector stats with the prior only.
  explicit OnlineIvectorExtractorAdaptationState(const OnlineIvectorExtractionInfo &info);
  OnlineIvectorExtractorAdaptationState(const OnlineIvectorExtractorAdaptationState &other) =
      default;

  // Scales the remembered stats down to at most max_remembered_frames frames.
  void LimitFrames(BaseFloat max_remembered_frames, BaseFloat posterior_scale);

  void Write(std::ostream &os, bool binary) const;
  void Read(std::istream &is, bool binary);
};

// Settings of silence weighting of the i-vector statistics, carried with
// the pipeline's settings; no statistics are weighted here. Active() tells
// whether the settings ask for weighting: silence phones and a weight other
// than 1.
struct OnlineSilenceWeightingConfig {
  std::string silence_phones_str;  // phone ids separated by ':' or ','
  BaseFloat silence_weight;        // weight of frames on silence phones
  BaseFloat max_state_duration;    // frames one transition id may last

  OnlineSilenceWeightingConfig() : silence_weight(1.0), max_state_duration(-1) {}

  bool Active() const { return !silence_phones_str.empty() && silence_weight != 1.0; }
};

class OnlineIvectorFeature : public OnlineFeatureInterface {
 public:
  // base_feature: the raw MFCC, not owned, outliving this object. info must
  // outlive it too. Checks info (assertions).
  OnlineIvectorFeature(const OnlineIvectorExtractionInfo &info,
                       OnlineFeatureInterface *base_feature);

  int32 Dim() const override { return info_.extractor.IvectorDim(); }
  bool IsLastFrame(int32 frame) const override { return base_->IsLastFrame(frame); }
  // The spliced features' count: the MFCC count less the right context while
  // the input is open.
  int32 NumFramesReady() const override { return lda_->NumFramesReady(); }
  BaseFloat FrameShiftInSeconds() const override { return base_->FrameShiftInSeconds(); }

  // Brings the stats up to the frame (all ready frames when greedy) and
  // returns the most recent estimate, or with use_most_recent_ivector off the
  // estimate of the frame's period. The prior offset is subtracted from
  // element 0. REQUIRES: frame < NumFramesReady().
  void GetFrame(int32 frame, VectorBase<BaseFloat> *feat) override;

  // REQUIRES: no frame processed yet, same i-vector dimension.
  void SetAdaptationState(const OnlineIvectorExtractorAdaptationState &adaptation_state);
  void GetAdaptationState(OnlineIvectorExtractorAdaptationState *adaptation_state) const;

  // Number of frames in the statistics.
  int32 NumFramesProcessed() const { return num_frames_stats_; }

 private:
  void UpdateStatsUntilFrame(int32 frame);
  // Adds the listed (frame, weight) pairs to the stats in one batch.
  void UpdateStatsForFrames(const std::vector<std::pair<int32, BaseFloat> > &frame_weights);

  const OnlineIvectorExtractionInfo &info_;
  OnlineFeatureInterface *base_;
  // The feature graph: splice -> LDA -> cache, on raw and on CMVN'd MFCC.
  std::vector<std::unique_ptr<OnlineFeatureInterface> > to_delete_;
  OnlineCmvn *cmvn_;
  OnlineFeatureInterface *lda_;
  OnlineFeatureInterface *lda_normalized_;

  OnlineIvectorEstimationStats ivector_stats_;
  int32 num_frames_stats_;                            // frames accumulated so far
  Vector<double> current_ivector_;                    // with the prior offset in element 0
  std::vector<Vector<BaseFloat> > ivectors_history_;  // per period, when not most-recent
};

}  // namespace kaldi

#endif  // KALDI_ONLINE2_ONLINE_IVECTOR_FEATURE_H_
