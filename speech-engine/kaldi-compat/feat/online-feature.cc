/*
 * Computes derived features on demand: a GetFrame call on one stage pulls the frames it needs from
 * the source stage behind it, so stages can be chained. The normalizing stage keeps running sums
 * over a moving window, tops them up with speaker and global stats while the window is short, and
 * then shifts and scales the frame. Its state may be replaced only before the first frame is
 * requested. Splicing, affine transform and appending hold no frames of their own, whereas the
 * caching stage keeps what it has fetched.
 */
#include "feat/online-feature.h"

#include <algorithm>

#include "base/io-funcs.h"

namespace kaldi {

// Zero is turned into -1, so both mean that nothing is discarded.
RecyclingVector::RecyclingVector(int items_to_hold)
    : items_to_hold_(items_to_hold == 0 ? -1 : items_to_hold), first_available_index_(0) {}

// Indices count from the first item ever pushed. When 3 items are held and 5 have been pushed,
// first_available_index_ is 2, so index 4 reads items_[2] and index 1 raises the error. The store
// keeps ownership of the result.
Vector<BaseFloat> *RecyclingVector::At(int index) const {
  if (index < first_available_index_)
    KALDI_ERR << "Attempted to retrieve feature vector that was already removed by the "
                 "RecyclingVector (index = "
              << index << "; first_available_index = " << first_available_index_
              << "; size = " << Size() << ")";
  KALDI_ASSERT(index < Size());
  return items_[index - first_available_index_].get();
}

void RecyclingVector::PushBack(Vector<BaseFloat> *item) {
  if (items_to_hold_ > 0 && static_cast<int>(items_.size()) == items_to_hold_) {
    // Popping destroys the oldest vector, so a pointer obtained for it from At() is dangling
    // afterwards. Advancing first_available_index_ in step keeps the indices of the remaining
    // items unchanged.
    items_.pop_front();
    ++first_available_index_;
  }
  items_.emplace_back(item);
}

int RecyclingVector::Size() const {
  return first_available_index_ + static_cast<int>(items_.size());
}

// The tokens and the order of the three matrices form the stored format, so a change here has to
// be matched in Read().
void OnlineCmvnState::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, "<OnlineCmvnState>");
  WriteToken(os, binary, "<SpeakerCmvnStats>");
  speaker_cmvn_stats.Write(os, binary);
  WriteToken(os, binary, "<GlobalCmvnStats>");
  global_cmvn_stats.Write(os, binary);
  WriteToken(os, binary, "<FrozenState>");
  frozen_state.Write(os, binary);
  WriteToken(os, binary, "</OnlineCmvnState>");
}

void OnlineCmvnState::Read(std::istream &is, bool binary) {
  ExpectToken(is, binary, "<OnlineCmvnState>");
  ExpectToken(is, binary, "<SpeakerCmvnStats>");
  speaker_cmvn_stats.Read(is, binary);
  ExpectToken(is, binary, "<GlobalCmvnStats>");
  global_cmvn_stats.Read(is, binary);
  ExpectToken(is, binary, "<FrozenState>");
  frozen_state.Read(is, binary);
  ExpectToken(is, binary, "</OnlineCmvnState>");
}

OnlineCmvn::OnlineCmvn(const OnlineCmvnOptions &opts, const OnlineCmvnState &cmvn_state,
                       OnlineFeatureInterface *src)
    : opts_(opts), frames_processed_(false), src_(src) {
  opts.Check();
  // SetState() relies on opts_ for the ring size and on frames_processed_ being false, both set in
  // the initializer list.
  SetState(cmvn_state);
}

namespace {

// Adds the speaker stats, then the global stats, scaled to fill a window
// with fewer than cmn_window frames.
void SmoothOnlineCmvnStats(const MatrixBase<double> &speaker_stats,
                           const MatrixBase<double> &global_stats, const OnlineCmvnOptions &opts,
                           MatrixBase<double> *stats) {
  // The last column of row 0 holds the frame count; the columns before it hold the sums.
  int32 dim = stats->NumCols() - 1;
  double cur_count = (*stats)(0, dim);
  KALDI_ASSERT(cur_count <= 1.001 * opts.cmn_window);
  if (cur_count >= opts.cmn_window) return;
  if (speaker_stats.NumRows() != 0) {
    // Takes what the window lacks, capped by speaker_frames and by the frames the speaker stats
    // hold. With a window of 600, 100 frames so far and a speaker count of 300, all 300 are added;
    // the global stats then supply the remaining 200, scaled by 200 / global_count.
    double count_from_speaker = opts.cmn_window - cur_count, speaker_count = speaker_stats(0, dim);
    if (count_from_speaker > opts.speaker_frames) count_from_speaker = opts.speaker_frames;
    if (count_from_speaker > speaker_count) count_from_speaker = speaker_count;
    // A speaker count of zero makes count_from_speaker zero as well, so this test also prevents a
    // division by zero.
    if (count_from_speaker > 0.0) stats->AddMat(count_from_speaker / speaker_count, speaker_stats);
    cur_count = (*stats)(0, dim);
  }
  if (cur_count >= opts.cmn_window) return;
  if (global_stats.NumRows() == 0) KALDI_ERR << "Global CMN stats are required";
  double count_from_global = opts.cmn_window - cur_count, global_count = global_stats(0, dim);
  KALDI_ASSERT(global_count > 0.0);
  // This cap can leave the total below cmn_window: 100 frames without speaker stats reach only 300
  // with the default options.
  if (count_from_global > opts.global_frames) count_from_global = opts.global_frames;
  if (count_from_global > 0.0) stats->AddMat(count_from_global / global_count, global_stats);
}

// feat -= mean (and /= standard deviation when var_norm) of the stats.
void ApplyCmvnToFrame(const MatrixBase<double> &stats, bool var_norm, VectorBase<BaseFloat> *feat) {
  int32 dim = stats.NumCols() - 1;
  double count = stats(0, dim);
  if (count < 1.0)
    KALDI_ERR << "Insufficient stats for cepstral mean and variance normalization: count = "
              << count;
  if (!var_norm) {
    // The scale is rounded to single precision before it multiplies the double sums, so dividing
    // directly could change the last bits of the result.
    BaseFloat scale = static_cast<BaseFloat>(-1.0 / count);
    for (int32 d = 0; d < dim; d++) (*feat)(d) += static_cast<BaseFloat>(scale * stats(0, d));
    return;
  }
  for (int32 d = 0; d < dim; d++) {
    // Variance is the mean square minus the squared mean. Values 1 and 3 give sums 4 and 10, so
    // mean 2 and variance 5 - 4 = 1. A constant coefficient gives zero, or slightly less through
    // rounding, and the floor keeps the square root and division valid.
    double mean = stats(0, d) / count, var = stats(1, d) / count - mean * mean, floor = 1.0e-20;
    if (var < floor) {
      KALDI_WARN << "Flooring cepstral variance from " << var << " to " << floor;
      var = floor;
    }
    double scale = 1.0 / sqrt(var), offset = -(mean * scale);
    (*feat)(d) = static_cast<BaseFloat>((*feat)(d)*scale + offset);
  }
}

}  // namespace

void OnlineCmvn::GetMostRecentCachedFrame(int32 frame, int32 *cached_frame,
                                          MatrixBase<double> *stats) {
  KALDI_ASSERT(frame >= 0);
  int32 ring_size = static_cast<int32>(cached_stats_ring_.size());
  // Recent frames first: frame, frame - 1, ... while they could be in the ring.
  for (int32 t = frame; t >= 0 && t > frame - ring_size; t--) {
    // Frames with the same remainder share a slot, so the stored frame number must be compared:
    // with 20 slots, slot 5 may hold frame 5 or frame 25.
    const std::pair<int32, Matrix<double> > &slot = cached_stats_ring_[t % ring_size];
    if (slot.first == t) {
      *cached_frame = t;
      stats->CopyFromMat(slot.second);
      return;
    }
  }
  // Falls back to the sparse cache, where entry n belongs to frame n * modulus. With modulus 20,
  // frame 130 looks for entry 6, frame 120; if only four entries exist, it starts from entry 3,
  // frame 60.
  int32 n = frame / opts_.modulus;
  if (n >= static_cast<int32>(cached_stats_modulo_.size())) {
    if (cached_stats_modulo_.empty()) {
      *cached_frame = -1;
      stats->SetZero();
      return;
    }
    n = static_cast<int32>(cached_stats_modulo_.size()) - 1;
  }
  *cached_frame = n * opts_.modulus;
  stats->CopyFromMat(*cached_stats_modulo_[n]);
}

void OnlineCmvn::CacheFrame(int32 frame, const MatrixBase<double> &stats) {
  KALDI_ASSERT(frame >= 0);
  if (frame % opts_.modulus == 0) {
    int32 n = frame / opts_.modulus;
    // Appending only the next index keeps entry n tied to frame n * modulus. A multiple computed
    // again finds its entry already there.
    if (n == static_cast<int32>(cached_stats_modulo_.size()))
      cached_stats_modulo_.emplace_back(new Matrix<double>(stats));
  }
  std::pair<int32, Matrix<double> > &slot =
      cached_stats_ring_[frame % static_cast<int32>(cached_stats_ring_.size())];
  slot.first = frame;
  slot.second = stats;
}

void OnlineCmvn::ComputeStatsForFrame(int32 frame, MatrixBase<double> *stats_out) {
  KALDI_ASSERT(frame >= 0 && frame < src_->NumFramesReady());
  int32 dim = this->Dim(), cur_frame;
  GetMostRecentCachedFrame(frame, &cur_frame, stats_out);
  Vector<BaseFloat> feats(dim);
  Vector<double> feats_dbl(dim);
  // Each step is cached, so reading frames in order costs one addition and at most one subtraction
  // per frame. If the requested frame is cached, the loop does not run.
  while (cur_frame < frame) {
    cur_frame++;
    src_->GetFrame(cur_frame, &feats);
    feats_dbl.CopyFromVec(feats);
    stats_out->Row(0).Range(0, dim).AddVec(1.0, feats_dbl);
    if (opts_.normalize_variance) stats_out->Row(1).Range(0, dim).AddVec2(1.0, feats_dbl);
    (*stats_out)(0, dim) += 1.0;
    // Drop the frame that has left the window.
    int32 prev_frame = cur_frame - opts_.cmn_window;
    // With a window of 600, frame 600 removes frame 0 and the count stays at 600. The source must
    // therefore still be able to deliver frames that far back.
    if (prev_frame >= 0) {
      src_->GetFrame(prev_frame, &feats);
      feats_dbl.CopyFromVec(feats);
      stats_out->Row(0).Range(0, dim).AddVec(-1.0, feats_dbl);
      if (opts_.normalize_variance) stats_out->Row(1).Range(0, dim).AddVec2(-1.0, feats_dbl);
      (*stats_out)(0, dim) -= 1.0;
    }
    CacheFrame(cur_frame, *stats_out);
  }
}

void OnlineCmvn::GetFrame(int32 frame, VectorBase<BaseFloat> *feat) {
  // The source writes the raw frame straight into feat, which is later normalized in place.
  src_->GetFrame(frame, feat);
  frames_processed_ = true;
  KALDI_ASSERT(feat->Dim() == this->Dim());
  int32 dim = feat->Dim();
  Matrix<double> stats(2, dim + 1);
  // A frozen state replaces both the moving window and the smoothing, so every frame gets the same
  // normalization.
  if (orig_state_.frozen_state.NumRows() != 0) {
    stats.CopyFromMat(orig_state_.frozen_state);
  } else {
    ComputeStatsForFrame(frame, &stats);
    SmoothOnlineCmvnStats(orig_state_.speaker_cmvn_stats, orig_state_.global_cmvn_stats, opts_,
                          &stats);
  }
  // This comes before normalize_variance is looked at, so variance normalization alone has no
  // effect.
  if (!opts_.normalize_mean) return;
  ApplyCmvnToFrame(stats, opts_.normalize_variance, feat);
}

void OnlineCmvn::GetState(int32 cur_frame, OnlineCmvnState *state_out) {
  *state_out = orig_state_;
  int32 dim = this->Dim();
  Matrix<double> stats(2, dim + 1);
  // Stats of every frame 0..cur_frame, not only the window.
  Vector<BaseFloat> feat(dim);
  Vector<double> feat_dbl(dim);
  // The raw source frames are read again from 0, so the source must still provide them all. The
  // squares are summed even without normalize_variance, which keeps both rows of the speaker stats
  // complete.
  for (int32 t = 0; t <= cur_frame; t++) {
    src_->GetFrame(t, &feat);
    feat_dbl.CopyFromVec(feat);
    stats.Row(0).Range(0, dim).AddVec(1.0, feat_dbl);
    stats.Row(1).Range(0, dim).AddVec2(1.0, feat_dbl);
    stats(0, dim) += 1.0;
  }
  // Without earlier speaker stats the matrix is empty and needs its size before AddMat.
  if (state_out->speaker_cmvn_stats.NumRows() == 0)
    state_out->speaker_cmvn_stats.Resize(2, dim + 1);
  state_out->speaker_cmvn_stats.AddMat(1.0, stats);
}

void OnlineCmvn::SetState(const OnlineCmvnState &cmvn_state) {
  if (frames_processed_) KALDI_ERR << "You cannot call SetState() after processing data.";
  orig_state_ = cmvn_state;
  cached_stats_modulo_.clear();
  // Frame numbers start at 0, so -1 marks a slot as unused and cannot match in the lookup.
  cached_stats_ring_.assign(opts_.ring_buffer_size, std::make_pair(-1, Matrix<double>()));
}

int32 OnlineSpliceFrames::NumFramesReady() const {
  int32 num_frames = src_->NumFramesReady();
  // With a right context of 4 and 10 source frames, 6 are ready until the source reports frame 9
  // as its last; then all 10 are.
  if (num_frames > 0 && src_->IsLastFrame(num_frames - 1)) return num_frames;
  return std::max<int32>(0, num_frames - right_context_);
}

void OnlineSpliceFrames::GetFrame(int32 frame, VectorBase<BaseFloat> *feat) {
  KALDI_ASSERT(left_context_ >= 0 && right_context_ >= 0);
  KALDI_ASSERT(frame >= 0 && frame < NumFramesReady());
  int32 dim_in = src_->Dim();
  KALDI_ASSERT(feat->Dim() == dim_in * (1 + left_context_ + right_context_));
  int32 T = src_->NumFramesReady();
  for (int32 t2 = frame - left_context_; t2 <= frame + right_context_; t2++) {
    // With two frames of context on each side, frame 0 is built from source frames 0 0 0 1 2. The
    // upper limit takes effect only after the source has ended, since NumFramesReady() otherwise
    // holds back frames lacking right context.
    int32 t2_limited = std::min(std::max(t2, 0), T - 1);
    int32 n = t2 - (frame - left_context_);
    SubVector<BaseFloat> part(*feat, n * dim_in, dim_in);
    src_->GetFrame(t2_limited, &part);
  }
}

OnlineTransform::OnlineTransform(const MatrixBase<BaseFloat> &transform,
                                 OnlineFeatureInterface *src)
    : src_(src) {
  int32 src_dim = src_->Dim();
  // For a 40-dimensional source, 40 columns mean a purely linear transform with the offset left at
  // zero, and 41 mean that the last column is the offset.
  if (transform.NumCols() == src_dim) {
    linear_term_.Resize(transform.NumRows(), src_dim);
    linear_term_.CopyFromMat(transform);
    offset_.Resize(transform.NumRows());
  } else if (transform.NumCols() == src_dim + 1) {
    linear_term_.Resize(transform.NumRows(), src_dim);
    linear_term_.CopyFromMat(transform.Range(0, transform.NumRows(), 0, src_dim));
    offset_.Resize(transform.NumRows());
    offset_.CopyColFromMat(transform, src_dim);
  } else {
    KALDI_ERR << "Dimension mismatch: source features have dimension " << src_dim
              << " and LDA #cols is " << transform.NumCols();
  }
}

void OnlineTransform::GetFrame(int32 frame, VectorBase<BaseFloat> *output_feat) {
  Vector<BaseFloat> input_feat(linear_term_.NumCols());
  src_->GetFrame(frame, &input_feat);
  // The offset goes in first, because the final 1.0 of AddMatVec adds the product to what
  // output_feat already holds.
  output_feat->CopyFromVec(offset_);
  output_feat->AddMatVec(1.0, linear_term_, kNoTrans, input_feat, 1.0);
}

void OnlineTransform::GetFrames(const std::vector<int32> &frames,
                                MatrixBase<BaseFloat> *output_feats) {
  KALDI_ASSERT(static_cast<int32>(frames.size()) == output_feats->NumRows());
  int32 num_frames = output_feats->NumRows(), input_dim = linear_term_.NumCols();
  Matrix<BaseFloat> input_feats(num_frames, input_dim, kUndefined);
  src_->GetFrames(frames, &input_feats);
  output_feats->CopyRowsFromVec(offset_);
  // Frames are rows here, so the product uses the transposed matrix on the right, handling the
  // whole batch in one multiplication.
  output_feats->AddMatMat(1.0, input_feats, kNoTrans, linear_term_, kTrans, 1.0);
}

void OnlineCacheFeature::GetFrame(int32 frame, VectorBase<BaseFloat> *feat) {
  KALDI_ASSERT(frame >= 0);
  if (static_cast<size_t>(frame) < cache_.size() && cache_[frame] != nullptr) {
    feat->CopyFromVec(*cache_[frame]);
    return;
  }
  // Frames may be requested in any order; the skipped entries stay null and are fetched when asked
  // for.
  if (static_cast<size_t>(frame) >= cache_.size()) cache_.resize(frame + 1);
  int32 dim = this->Dim();
  cache_[frame].reset(new Vector<BaseFloat>(dim));
  src_->GetFrame(frame, cache_[frame].get());
  feat->CopyFromVec(*cache_[frame]);
}

void OnlineCacheFeature::GetFrames(const std::vector<int32> &frames, MatrixBase<BaseFloat> *feats) {
  int32 num_frames = static_cast<int32>(frames.size());
  KALDI_ASSERT(feats->NumRows() == num_frames);
  // Ask the source, in one call, only for the frames not cached yet.
  std::vector<int32> frames_out, indexes_out;
  for (int32 i = 0; i < num_frames; i++) {
    int32 t = frames[i];
    if (static_cast<size_t>(t) < cache_.size() && cache_[t] != nullptr) {
      feats->Row(i).CopyFromVec(*cache_[t]);
    } else {
      frames_out.push_back(t);
      // Remembers the output row of each missing frame. For frames 3, 7, 5 with only 3 cached,
      // frames_out is 7, 5 and indexes_out is 1, 2.
      indexes_out.push_back(i);
    }
  }
  if (frames_out.empty()) return;
  Matrix<BaseFloat> computed(static_cast<MatrixIndexT>(frames_out.size()), feats->NumCols(),
                             kUndefined);
  src_->GetFrames(frames_out, &computed);
  for (size_t i = 0; i < frames_out.size(); i++) {
    int32 t = frames_out[i];
    if (static_cast<size_t>(t) >= cache_.size()) cache_.resize(t + 1);
    cache_[t].reset(new Vector<BaseFloat>(computed.Row(static_cast<MatrixIndexT>(i))));
    feats->Row(indexes_out[i]).CopyFromVec(computed.Row(static_cast<MatrixIndexT>(i)));
  }
}

void OnlineAppendFeature::GetFrame(int32 frame, VectorBase<BaseFloat> *feat) {
  KALDI_ASSERT(feat->Dim() == Dim());
  // Both parts are views into feat, so the sources write their results directly side by side.
  SubVector<BaseFloat> feat1(*feat, 0, src1_->Dim());
  SubVector<BaseFloat> feat2(*feat, src1_->Dim(), src2_->Dim());
  src1_->GetFrame(frame, &feat1);
  src2_->GetFrame(frame, &feat2);
}

}  // namespace kaldi
