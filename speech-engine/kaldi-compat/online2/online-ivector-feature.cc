/*
 * Estimates i-vectors while features arrive. Each frame passes through two branches of splicing
 * and LDA: the CMVN-normalized one selects Gaussians and their posteriors, and the raw one
 * normally supplies the features for the statistics. GetFrame drives everything: it accumulates
 * frames in order, each once, solves for the i-vector at the chosen frames and returns an estimate
 * with the prior offset removed. The adaptation state carries CMVN and i-vector statistics between
 * utterances and has to be set before the first frame is accumulated.
 */
#include "online2/online-ivector-feature.h"

#include <algorithm>
#include <cmath>

#include "base/io-funcs.h"

namespace kaldi {

// The zeros for ivector_period, num_gselect and posterior_scale do not pass Check, so these must
// be set before an OnlineIvectorFeature is built.
OnlineIvectorExtractionInfo::OnlineIvectorExtractionInfo()
    : online_cmvn_iextractor(false),
      ivector_period(0),
      num_gselect(0),
      min_post(0.0),
      posterior_scale(0.0),
      max_count(0.0),
      num_cg_iters(15),
      use_most_recent_ivector(true),
      greedy_ivector_extractor(false),
      max_remembered_frames(0) {}

// The matrix may have one extra column for an offset, which the integer division drops: 7 spliced
// frames and 281 columns give 281 / 7 = 40, with remainder 1. Another remainder only causes a
// warning.
int32 OnlineIvectorExtractionInfo::ExpectedFeatureDim() const {
  int32 num_splice = 1 + splice_opts.left_context + splice_opts.right_context,
        full_dim = lda_mat.NumCols();
  if (!(full_dim % num_splice == 0 || full_dim % num_splice == 1))
    KALDI_WARN << "Error getting expected feature dimension: full-dim = " << full_dim
               << ", num-splice = " << num_splice;
  return full_dim / num_splice;
}

void OnlineIvectorExtractionInfo::Check() const {
  KALDI_ASSERT(global_cmvn_stats.NumRows() == 2);
  // The last column of the CMVN stats holds the frame count, not a feature dimension.
  int32 base_feat_dim = global_cmvn_stats.NumCols() - 1,
        num_splice = splice_opts.left_context + 1 + splice_opts.right_context,
        spliced_input_dim = base_feat_dim * num_splice;
  KALDI_ASSERT(lda_mat.NumCols() == spliced_input_dim ||
               lda_mat.NumCols() == spliced_input_dim + 1);
  KALDI_ASSERT(lda_mat.NumRows() == diag_ubm.Dim());
  KALDI_ASSERT(lda_mat.NumRows() == extractor.FeatDim());
  KALDI_ASSERT(ivector_period > 0);
  KALDI_ASSERT(num_gselect > 0);
  KALDI_ASSERT(min_post < 0.5);
  KALDI_ASSERT(posterior_scale > 0.0 && posterior_scale <= 1.0);
  KALDI_ASSERT(max_remembered_frames >= 0);
}

OnlineIvectorExtractorAdaptationState::OnlineIvectorExtractorAdaptationState(
    const OnlineIvectorExtractionInfo &info)
    : cmvn_state(info.global_cmvn_stats),
      ivector_stats(info.extractor.IvectorDim(), info.extractor.PriorOffset(), info.max_count) {}

// Scaling a sum and its count together keeps the means but lowers their weight against new data.
// With max_remembered_frames 500 and a CMVN count of 1000, the speaker stats are halved; with
// posterior_scale 0.1 the i-vector stats are limited to a count of 50.
void OnlineIvectorExtractorAdaptationState::LimitFrames(BaseFloat max_remembered_frames,
                                                        BaseFloat posterior_scale) {
  KALDI_ASSERT(max_remembered_frames >= 0);
  // A frozen CMVN state is not scaled here, so there must be none.
  KALDI_ASSERT(cmvn_state.frozen_state.NumRows() == 0);
  if (cmvn_state.speaker_cmvn_stats.NumRows() != 0) {
    int32 feat_dim = cmvn_state.speaker_cmvn_stats.NumCols() - 1;
    BaseFloat count = cmvn_state.speaker_cmvn_stats(0, feat_dim);
    if (count > max_remembered_frames)
      cmvn_state.speaker_cmvn_stats.Scale(max_remembered_frames / count);
  }
  // The i-vector stats count posteriors scaled by posterior_scale.
  BaseFloat max_remembered_frames_scaled = max_remembered_frames * posterior_scale;
  if (ivector_stats.NumFrames() > max_remembered_frames_scaled)
    ivector_stats.Scale(max_remembered_frames_scaled / ivector_stats.NumFrames());
}

void OnlineIvectorExtractorAdaptationState::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, "<OnlineIvectorExtractorAdaptationState>");
  WriteToken(os, binary, "<CmvnState>");
  cmvn_state.Write(os, binary);
  WriteToken(os, binary, "<IvectorStats>");
  ivector_stats.Write(os, binary);
  WriteToken(os, binary, "</OnlineIvectorExtractorAdaptationState>");
}

// Tokens and parts must be read in exactly the order Write puts them out.
void OnlineIvectorExtractorAdaptationState::Read(std::istream &is, bool binary) {
  ExpectToken(is, binary, "<OnlineIvectorExtractorAdaptationState>");
  ExpectToken(is, binary, "<CmvnState>");
  cmvn_state.Read(is, binary);
  ExpectToken(is, binary, "<IvectorStats>");
  ivector_stats.Read(is, binary);
  ExpectToken(is, binary, "</OnlineIvectorExtractorAdaptationState>");
}

OnlineIvectorFeature::OnlineIvectorFeature(const OnlineIvectorExtractionInfo &info,
                                           OnlineFeatureInterface *base_feature)
    : info_(info),
      base_(base_feature),
      ivector_stats_(info.extractor.IvectorDim(), info.extractor.PriorOffset(), info.max_count),
      num_frames_stats_(0) {
  info.Check();
  KALDI_ASSERT(base_feature != nullptr);
  // Hands ownership to to_delete_ and returns the plain pointer, so each stage can be passed on as
  // the source of the next.
  auto own = [this](OnlineFeatureInterface *f) {
    to_delete_.emplace_back(f);
    return f;
  };
  // Raw branch: the statistics' features.
  OnlineFeatureInterface *splice = own(new OnlineSpliceFrames(info_.splice_opts, base_feature));
  OnlineFeatureInterface *lda = own(new OnlineTransform(info.lda_mat, splice));
  // The caches matter because GetFrames may be asked for frames whose splicing and projection
  // would otherwise be repeated.
  lda_ = own(new OnlineCacheFeature(lda));
  // Normalized branch: the posteriors' features.
  cmvn_ = new OnlineCmvn(info.cmvn_opts, OnlineCmvnState(info.global_cmvn_stats), base_feature);
  own(cmvn_);
  OnlineFeatureInterface *splice_normalized = own(new OnlineSpliceFrames(info_.splice_opts, cmvn_));
  OnlineFeatureInterface *lda_normalized =
      own(new OnlineTransform(info.lda_mat, splice_normalized));
  lda_normalized_ = own(new OnlineCacheFeature(lda_normalized));

  current_ivector_.Resize(info_.extractor.IvectorDim());
  // Until the first solve the estimate is the prior mean, which is nonzero only in element 0.
  current_ivector_(0) = info_.extractor.PriorOffset();
}

namespace {

// Gaussian selection for one frame: the Gaussians within ln(min_post) of the
// best (all of them if min_post is 0), the num_gselect largest, then those
// below min_post of the total dropped from the end; the posteriors are
// normalized.
void VectorToPosteriorEntry(const VectorBase<BaseFloat> &log_likes, int32 num_gselect,
                            BaseFloat min_post,
                            std::vector<std::pair<int32, BaseFloat> > *post_entry) {
  KALDI_ASSERT(num_gselect > 0 && min_post >= 0 && min_post < 1.0);
  int32 num_gauss = log_likes.Dim();
  KALDI_ASSERT(num_gauss > 0);
  if (num_gselect > num_gauss) num_gselect = num_gauss;
  std::vector<std::pair<int32, BaseFloat> > temp_post;
  BaseFloat max_like = log_likes.Max();
  if (min_post != 0.0) {
    // Working relative to the best likelihood makes its value Exp(0) = 1, so large log-likelihoods
    // cannot overflow and the later sum stays positive.
    BaseFloat like_cutoff = max_like + Log(min_post);
    for (int32 g = 0; g < num_gauss; g++) {
      BaseFloat like = log_likes(g);
      if (like > like_cutoff) temp_post.push_back(std::make_pair(g, Exp(like - max_like)));
    }
  }
  // Reached when min_post is 0, where the cutoff above is skipped; all Gaussians then enter the
  // selection.
  if (temp_post.empty()) {
    temp_post.resize(num_gauss);
    for (int32 g = 0; g < num_gauss; g++)
      temp_post[g] = std::make_pair(g, Exp(log_likes(g) - max_like));
  }
  auto larger = [](const std::pair<int32, BaseFloat> &a, const std::pair<int32, BaseFloat> &b) {
    return a.second > b.second;
  };
  if (static_cast<int32>(temp_post.size()) > num_gselect) {
    // Moves the num_gselect largest to the front in no particular order, which is cheaper than
    // sorting them all. The sort that follows puts the smallest last, as the pruning loop needs.
    std::nth_element(temp_post.begin(), temp_post.begin() + num_gselect, temp_post.end(), larger);
    temp_post.resize(num_gselect);
  }
  std::sort(temp_post.begin(), temp_post.end(), larger);
  BaseFloat sum_post = 0.0;
  for (const std::pair<int32, BaseFloat> &p : temp_post) sum_post += p.second;
  // The total shrinks with each entry dropped. For 1, 0.5, 0.02 and min_post 0.025, the limit
  // 0.025 * 1.52 = 0.038 drops 0.02; 0.5 then stays, and normalizing by 1.5 gives about 0.667 and
  // 0.333. At least one entry is kept.
  while (temp_post.size() > 1 && temp_post.back().second < min_post * sum_post) {
    sum_post -= temp_post.back().second;
    temp_post.pop_back();
  }
  BaseFloat inv_sum = 1.0 / sum_post;
  post_entry->clear();
  for (const std::pair<int32, BaseFloat> &p : temp_post)
    post_entry->push_back(std::make_pair(p.first, p.second * inv_sum));
}

}  // namespace

void OnlineIvectorFeature::UpdateStatsForFrames(
    const std::vector<std::pair<int32, BaseFloat> > &frame_weights) {
  int32 num_frames = static_cast<int32>(frame_weights.size());
  int32 feat_dim = lda_normalized_->Dim();
  Matrix<BaseFloat> feats(num_frames, feat_dim, kUndefined), log_likes;
  std::vector<int32> frames;
  frames.reserve(num_frames);
  for (const std::pair<int32, BaseFloat> &fw : frame_weights) frames.push_back(fw.first);
  lda_normalized_->GetFrames(frames, &feats);
  info_.diag_ubm.LogLikelihoods(feats, &log_likes);

  std::vector<std::vector<std::pair<int32, BaseFloat> > > posteriors(num_frames);
  for (int32 i = 0; i < num_frames; i++) {
    BaseFloat weight = frame_weights[i].second;
    // Leaves the frame's posteriors empty, so it selects no Gaussians, and avoids dividing by zero
    // below.
    if (weight == 0.0) continue;
    // A lightly weighted frame is pruned harder: min_post 0.025 with weight 0.1 becomes 0.25. The
    // cap at 0.99 keeps it under the 1.0 that VectorToPosteriorEntry requires.
    BaseFloat min_post = info_.min_post / std::fabs(weight);
    if (min_post > 0.99) min_post = 0.99;
    VectorToPosteriorEntry(log_likes.Row(i), info_.num_gselect, min_post, &posteriors[i]);
    for (std::pair<int32, BaseFloat> &post : posteriors[i])
      post.second *= info_.posterior_scale * weight;
  }
  // The buffer is reused: the posteriors are already computed from the normalized features, and
  // the raw ones now overwrite them for the statistics.
  if (!info_.online_cmvn_iextractor) lda_->GetFrames(frames, &feats);
  ivector_stats_.AccStats(info_.extractor, feats, posteriors);
}

// Accumulates the frames not yet counted, up to and including `frame`. Frames are gathered into a
// batch until an estimate is due; a frame already counted leaves the loop idle and the current
// estimate unchanged.
void OnlineIvectorFeature::UpdateStatsUntilFrame(int32 frame) {
  KALDI_ASSERT(frame >= 0 && frame < this->NumFramesReady());
  std::vector<std::pair<int32, BaseFloat> > frame_weights;
  for (; num_frames_stats_ <= frame; num_frames_stats_++) {
    int32 t = num_frames_stats_;
    frame_weights.push_back(std::make_pair(t, 1.0f));
    // With most-recent estimates the solve happens once, at the requested frame. Otherwise it
    // happens at multiples of the period: for period 10 and frame 25, at frames 0, 10 and 20, with
    // batches 0, 1-10, 11-20 and a remainder 21-25.
    bool solve = info_.use_most_recent_ivector ? t == frame : t % info_.ivector_period == 0;
    if (!solve) continue;
    UpdateStatsForFrames(frame_weights);
    frame_weights.clear();
    // current_ivector_ goes in holding the previous estimate and comes out holding the new one.
    ivector_stats_.GetIvector(info_.num_cg_iters, &current_ivector_);
    if (!info_.use_most_recent_ivector) {
      // One history entry per period, in order, is what lets GetFrame find an entry by dividing
      // the frame number.
      KALDI_ASSERT(t / info_.ivector_period == static_cast<int32>(ivectors_history_.size()));
      ivectors_history_.emplace_back(current_ivector_);
    }
  }
  // Adds the frames after the last solve, so that the statistics agree with num_frames_stats_.
  // Their effect shows in the next period's estimate.
  if (!frame_weights.empty()) UpdateStatsForFrames(frame_weights);
}

void OnlineIvectorFeature::GetFrame(int32 frame, VectorBase<BaseFloat> *feat) {
  // Greedy mode uses every frame ready now, so the result for a given frame depends on how much
  // input has arrived.
  int32 frame_to_update_until = info_.greedy_ivector_extractor ? lda_->NumFramesReady() - 1 : frame;
  UpdateStatsUntilFrame(frame_to_update_until);
  KALDI_ASSERT(feat->Dim() == this->Dim());
  // This is the latest estimate even if `frame` lies before the frames already accumulated;
  // statistics are not rolled back.
  if (info_.use_most_recent_ivector) {
    feat->CopyFromVec(current_ivector_);
  } else {
    // Frame 25 with period 10 reads entry 2, the estimate made at frame 20.
    size_t i = frame / info_.ivector_period;
    KALDI_ASSERT(i < ivectors_history_.size());
    feat->CopyFromVec(ivectors_history_[i]);
  }
  (*feat)(0) -= info_.extractor.PriorOffset();
}

void OnlineIvectorFeature::SetAdaptationState(
    const OnlineIvectorExtractorAdaptationState &adaptation_state) {
  // Replacing the statistics later would discard frames that num_frames_stats_ already counts.
  KALDI_ASSERT(num_frames_stats_ == 0 && "SetAdaptationState called after frames were processed.");
  KALDI_ASSERT(ivector_stats_.IvectorDim() == adaptation_state.ivector_stats.IvectorDim());
  ivector_stats_ = adaptation_state.ivector_stats;
  cmvn_->SetState(adaptation_state.cmvn_state);
}

void OnlineIvectorFeature::GetAdaptationState(
    OnlineIvectorExtractorAdaptationState *adaptation_state) const {
  // The CMVN state is taken at the last frame ready there, which can be later than the last frame
  // in the i-vector statistics.
  cmvn_->GetState(cmvn_->NumFramesReady() - 1, &adaptation_state->cmvn_state);
  adaptation_state->ivector_stats = ivector_stats_;
  // Limits the copy handed out; this object's own statistics keep their full count.
  adaptation_state->LimitFrames(info_.max_remembered_frames, info_.posterior_scale);
}

}  // namespace kaldi
