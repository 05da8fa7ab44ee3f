// Online decodables over a looped network: log-likelihoods computed chunk
// by chunk as feature frames arrive, with a checkpoint of the computation
// that can be rolled back to.
#ifndef KALDI_NNET3_DECODABLE_ONLINE_LOOPED_H_
#define KALDI_NNET3_DECODABLE_ONLINE_LOOPED_H_

#include <deque>
#include <memory>
#include <utility>

#include "hmm/transition-model.h"
#include "itf/decodable-itf.h"
#include "itf/online-feature-itf.h"
#include "matrix/kaldi-matrix.h"
#include "nnet3/decodable-simple-looped.h"
#include "nnet3/nnet-compute.h"

namespace kaldi {
namespace nnet3 {

// Frames are subsampled output frames. Chunk k covers frames
// [k C / sf, (k+1) C / sf); it is computed when a frame in it is first
// asked for, so frames must be asked for in non-decreasing chunk order.
// When the network allows it, the chunks after it that are ready then are
// computed in the same pass; each is taken when first asked for only if it
// would be computed from the same frames and i-vector then, and is
// computed again otherwise, so the results are those of one chunk at a time.
class DecodableNnetLoopedOnlineBase : public DecodableInterface {
 public:
  // Neither pointer is owned; ivector_features may be null for a network
  // without i-vectors. Raises an error when a feature dimension differs
  // from the network's.
  DecodableNnetLoopedOnlineBase(const DecodableNnetSimpleLoopedInfo &info,
                                OnlineFeatureInterface *input_features,
                                OnlineFeatureInterface *ivector_features);

  // While the input is not finished, only frames of whole chunks whose right
  // context has arrived are ready; once it is, every frame is.
  int32 NumFramesReady() const override;
  bool IsLastFrame(int32 subsampled_frame) const override;

  int32 FrameSubsamplingFactor() const { return info_.opts.frame_subsampling_factor; }

  // Shifts every frame index by `frame_offset`.
  // REQUIRES: 0 <= frame_offset <= GetFrameOffset() + NumFramesReady().
  void SetFrameOffset(int32 frame_offset);
  int32 GetFrameOffset() const { return frame_offset_; }

  // Saves the computer (with all it carries between chunks), the current
  // log-likelihoods, the chunk counters and the chunks computed ahead,
  // replacing the previous checkpoint. When the copy fails, the previous
  // checkpoint stays. The computer is copied only when it next computes, so
  // a rollback to a computer that has not computed since costs nothing.
  void Checkpoint();
  // Restores what the last Checkpoint saved; the checkpoint stays, so this
  // may be repeated. Raises an error when there is no checkpoint.
  void Rollback();
  // Gives up the checkpoint, so that computing saves no copy of it.
  void DropCheckpoint();

 protected:
  // Computes chunks until the subsampled frame (offset already applied) is
  // in the current one.
  void EnsureFrameIsComputed(int32 subsampled_frame);

  Matrix<BaseFloat> current_log_post_;
  int32 num_chunks_computed_;
  int32 current_log_post_subsampled_offset_;  // frame of current_log_post_'s row 0
  Matrix<BaseFloat> saved_log_post;
  std::pair<int32, int32> saved_chunk_state;  // the two counters above
  const DecodableNnetSimpleLoopedInfo &info_;
  int32 frame_offset_;

 private:
  // Chunks after the current one that the computer has computed, with what
  // they were computed from.
  struct ChunksAhead {
    std::deque<Matrix<BaseFloat> > log_post;  // one matrix per chunk, in order
    Vector<BaseFloat> ivector;                // given to each of their i-vector rows
    int32 features_ready = 0;                 // input frames ready then
  };

  // Makes the next chunk current: takes it from the chunks computed ahead
  // when its inputs are the same now, else computes it, with the chunks
  // after it that are ready, from the input (padded at the edges with the
  // first or last frame) and the latest i-vector.
  void AdvanceChunk();
  // Gives the computer chunk `chunk`'s input frames and i-vector rows.
  void AcceptChunkInput(int32 chunk, int32 features_ready, bool is_finished,
                        const Vector<BaseFloat> &ivector);
  // How many chunks to compute now, from the next one: those that are ready
  // (at least one, at most kMaxChunksPerRun).
  int32 NumChunksToCompute() const;
  // Whether the first chunk computed ahead would be computed from the same
  // frames and i-vector now.
  bool AheadHasSameInputs(int32 features_ready, const Vector<BaseFloat> &ivector) const;

  // Before the computer changes: copies it to saved_computer if it is the
  // checkpoint's.
  void KeepCheckpointApart();

  std::unique_ptr<NnetComputer> computer_;
  // The checkpoint's computer: saved_computer if set, else computer_ while
  // computer_is_checkpoint, else none.
  std::unique_ptr<NnetComputer> saved_computer;
  bool computer_is_checkpoint = false;
  ChunksAhead ahead_;
  ChunksAhead saved_ahead;
  OnlineFeatureInterface *input_features_;
  OnlineFeatureInterface *ivector_features_;
};

// Log-likelihoods indexed by pdf + 1: index 0 is left for epsilon, as in
// graphs labelled by pdf.
class DecodableNnetLoopedOnline : public DecodableNnetLoopedOnlineBase {
 public:
  DecodableNnetLoopedOnline(const DecodableNnetSimpleLoopedInfo &info,
                            OnlineFeatureInterface *input_features,
                            OnlineFeatureInterface *ivector_features)
      : DecodableNnetLoopedOnlineBase(info, input_features, ivector_features) {}

  // The log-likelihood of pdf index - 1.
  // REQUIRES: 1 <= index <= NumIndices().
  BaseFloat LogLikelihood(int32 subsampled_frame, int32 index) override;
  int32 NumIndices() const override { return info_.output_dim; }
};

// Log-likelihoods indexed by transition id, through the transition model.
class DecodableAmNnetLoopedOnline : public DecodableNnetLoopedOnlineBase {
 public:
  DecodableAmNnetLoopedOnline(const TransitionModel &trans_model,
                              const DecodableNnetSimpleLoopedInfo &info,
                              OnlineFeatureInterface *input_features,
                              OnlineFeatureInterface *ivector_features)
      : DecodableNnetLoopedOnlineBase(info, input_features, ivector_features),
        trans_model_(trans_model) {}

  // REQUIRES: 1 <= transition_id <= NumIndices().
  BaseFloat LogLikelihood(int32 subsampled_frame, int32 transition_id) override;
  int32 NumIndices() const override { return trans_model_.NumTransitionIds(); }

 private:
  const TransitionModel &trans_model_;
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_DECODABLE_ONLINE_LOOPED_H_
