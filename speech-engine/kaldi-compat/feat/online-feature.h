// Online features built on other features: CMVN over a moving window,
// splicing, affine transforms, caching and appending, and the frame store
// that base features keep their frames in.
#ifndef KALDI_FEAT_ONLINE_FEATURE_H_
#define KALDI_FEAT_ONLINE_FEATURE_H_

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "base/kaldi-common.h"
#include "itf/online-feature-itf.h"
#include "matrix/matrix-lib.h"

namespace kaldi {

// Frames in index order; keeps only the last items_to_hold when that is
// positive, all of them when it is -1.
class RecyclingVector {
 public:
  explicit RecyclingVector(int items_to_hold = -1);

  // REQUIRES: first_available_index() <= index < Size().
  Vector<BaseFloat> *At(int index) const;
  void PushBack(Vector<BaseFloat> *item);  // takes ownership
  // Number of items pushed so far, discarded ones included.
  int Size() const;

 private:
  std::deque<std::unique_ptr<Vector<BaseFloat> > > items_;
  int items_to_hold_;
  int first_available_index_;
};

struct OnlineCmvnOptions {
  int32 cmn_window;         // frames of the moving window
  int32 speaker_frames;     // frames of speaker stats used to fill a short window
  int32 global_frames;      // frames of global stats used to fill it further
  bool normalize_mean;      // false: frames pass unchanged
  bool normalize_variance;  // scale to unit variance as well
  int32 modulus;            // window stats are cached every this many frames
  int32 ring_buffer_size;   // recent frames whose window stats are cached too

  OnlineCmvnOptions()
      : cmn_window(600),
        speaker_frames(600),
        global_frames(200),
        normalize_mean(true),
        normalize_variance(false),
        modulus(20),
        ring_buffer_size(20) {}

  void Check() const {
    KALDI_ASSERT(speaker_frames <= cmn_window && global_frames <= speaker_frames && modulus > 0);
  }
};

// What online CMVN carries from utterance to utterance: speaker stats,
// global stats (2 x (dim + 1): sums with the count last, then sums of
// squares) and an optional frozen state.
struct OnlineCmvnState {
  Matrix<double> speaker_cmvn_stats;
  Matrix<double> global_cmvn_stats;
  Matrix<double> frozen_state;

  OnlineCmvnState() {}
  explicit OnlineCmvnState(const Matrix<double> &global_stats) : global_cmvn_stats(global_stats) {}

  void Write(std::ostream &os, bool binary) const;
  void Read(std::istream &is, bool binary);
};

// Mean (and optionally variance) normalization over a window of the current
// and preceding frames, filled up with speaker and global stats while it is
// short. Uses no frame after the current one.
class OnlineCmvn : public OnlineFeatureInterface {
 public:
  // src is not owned and must outlive this object.
  OnlineCmvn(const OnlineCmvnOptions &opts, const OnlineCmvnState &cmvn_state,
             OnlineFeatureInterface *src);

  int32 Dim() const override { return src_->Dim(); }
  bool IsLastFrame(int32 frame) const override { return src_->IsLastFrame(frame); }
  BaseFloat FrameShiftInSeconds() const override { return src_->FrameShiftInSeconds(); }
  int32 NumFramesReady() const override { return src_->NumFramesReady(); }
  // Errors: no global stats while the window is short ("Global CMN stats are
  // required"), a total count below 1.
  void GetFrame(int32 frame, VectorBase<BaseFloat> *feat) override;

  // The state to carry on after frame cur_frame: the speaker stats plus the
  // stats of frames 0..cur_frame.
  void GetState(int32 cur_frame, OnlineCmvnState *cmvn_state);
  // REQUIRES: no frame computed yet ("You cannot call SetState() after
  // processing data.").
  void SetState(const OnlineCmvnState &cmvn_state);

 private:
  // Window stats (unsmoothed) of the frame, by the running-sum recurrence
  // from the nearest cached frame.
  void ComputeStatsForFrame(int32 frame, MatrixBase<double> *stats_out);
  void CacheFrame(int32 frame, const MatrixBase<double> &stats);
  // Latest cached frame <= frame and its stats; -1 and zero stats if none.
  void GetMostRecentCachedFrame(int32 frame, int32 *cached_frame, MatrixBase<double> *stats);

  OnlineCmvnOptions opts_;
  OnlineCmvnState orig_state_;
  std::vector<std::unique_ptr<Matrix<double> > > cached_stats_modulo_;  // frame = i * modulus
  std::vector<std::pair<int32, Matrix<double> > > cached_stats_ring_;   // slot frame % size
  bool frames_processed_;
  OnlineFeatureInterface *src_;
};

struct OnlineSpliceOptions {
  int32 left_context;
  int32 right_context;
  OnlineSpliceOptions() : left_context(4), right_context(4) {}
};

// Frame t is source frames t - left .. t + right side by side, indices
// clamped to the frames ready at the time of the call.
class OnlineSpliceFrames : public OnlineFeatureInterface {
 public:
  OnlineSpliceFrames(const OnlineSpliceOptions &opts, OnlineFeatureInterface *src)
      : left_context_(opts.left_context), right_context_(opts.right_context), src_(src) {}

  int32 Dim() const override { return src_->Dim() * (1 + left_context_ + right_context_); }
  bool IsLastFrame(int32 frame) const override { return src_->IsLastFrame(frame); }
  BaseFloat FrameShiftInSeconds() const override { return src_->FrameShiftInSeconds(); }
  // All source frames once the last is known, else right_context fewer.
  int32 NumFramesReady() const override;
  void GetFrame(int32 frame, VectorBase<BaseFloat> *feat) override;

 private:
  int32 left_context_;
  int32 right_context_;
  OnlineFeatureInterface *src_;
};

// y = A x + b; the transform is A, or [A b].
class OnlineTransform : public OnlineFeatureInterface {
 public:
  // Raises an error when the transform's width fits neither form.
  OnlineTransform(const MatrixBase<BaseFloat> &transform, OnlineFeatureInterface *src);

  int32 Dim() const override { return offset_.Dim(); }
  bool IsLastFrame(int32 frame) const override { return src_->IsLastFrame(frame); }
  BaseFloat FrameShiftInSeconds() const override { return src_->FrameShiftInSeconds(); }
  int32 NumFramesReady() const override { return src_->NumFramesReady(); }
  void GetFrame(int32 frame, VectorBase<BaseFloat> *feat) override;
  void GetFrames(const std::vector<int32> &frames, MatrixBase<BaseFloat> *feats) override;

 private:
  OnlineFeatureInterface *src_;
  Matrix<BaseFloat> linear_term_;
  Vector<BaseFloat> offset_;
};

// Computes each frame of its source once and keeps it.
class OnlineCacheFeature : public OnlineFeatureInterface {
 public:
  explicit OnlineCacheFeature(OnlineFeatureInterface *src) : src_(src) {}

  int32 Dim() const override { return src_->Dim(); }
  bool IsLastFrame(int32 frame) const override { return src_->IsLastFrame(frame); }
  BaseFloat FrameShiftInSeconds() const override { return src_->FrameShiftInSeconds(); }
  int32 NumFramesReady() const override { return src_->NumFramesReady(); }
  void GetFrame(int32 frame, VectorBase<BaseFloat> *feat) override;
  void GetFrames(const std::vector<int32> &frames, MatrixBase<BaseFloat> *feats) override;

 private:
  OnlineFeatureInterface *src_;
  std::vector<std::unique_ptr<Vector<BaseFloat> > > cache_;
};

// The frames of src1 followed by those of src2.
class OnlineAppendFeature : public OnlineFeatureInterface {
 public:
  OnlineAppendFeature(OnlineFeatureInterface *src1, OnlineFeatureInterface *src2)
      : src1_(src1), src2_(src2) {}

  int32 Dim() const override { return src1_->Dim() + src2_->Dim(); }
  bool IsLastFrame(int32 frame) const override {
    return src1_->IsLastFrame(frame) || src2_->IsLastFrame(frame);
  }
  BaseFloat FrameShiftInSeconds() const override { return src1_->FrameShiftInSeconds(); }
  int32 NumFramesReady() const override {
    return std::min(src1_->NumFramesReady(), src2_->NumFramesReady());
  }
  void GetFrame(int32 frame, VectorBase<BaseFloat> *feat) override;

 private:
  OnlineFeatureInterface *src1_;
  OnlineFeatureInterface *src2_;
};

}  // namespace kaldi

#endif  // KALDI_FEAT_ONLINE_FEATURE_H_
