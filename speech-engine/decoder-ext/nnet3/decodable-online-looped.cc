/*
 * Serves log-likelihoods from a looped network that is run chunk by chunk. LogLikelihood applies
 * the frame offset and has EnsureFrameIsComputed call AdvanceChunk until the current chunk holds
 * the frame; AdvanceChunk takes a chunk computed ahead if its inputs still hold, or else feeds the
 * computer and runs it. The computer carries state from chunk to chunk, so chunks are computed in
 * order. Before that state changes under a checkpoint, KeepCheckpointApart copies it, which lets
 * Rollback return to it.
 */
#include "decoder-ext/nnet3/decodable-online-looped.h"

#include <algorithm>

namespace kaldi {
namespace nnet3 {

// The offset of -1 with an empty current_log_post_ makes the first request for frame 0 compute a
// chunk, since 0 >= -1 + 0. The info is held by reference and the feature sources by plain
// pointer, so they must outlive this object.
DecodableNnetLoopedOnlineBase::DecodableNnetLoopedOnlineBase(
    const DecodableNnetSimpleLoopedInfo &info, OnlineFeatureInterface *input_features,
    OnlineFeatureInterface *ivector_features)
    : num_chunks_computed_(0),
      current_log_post_subsampled_offset_(-1),
      info_(info),
      frame_offset_(0),
      computer_(new NnetComputer(info.opts.compute_config, info.computation, info.nnet, nullptr)),
      input_features_(input_features),
      ivector_features_(ivector_features) {
  // A null i-vector source counts as dimension -1, so it is accepted only when the network also
  // reports -1 for its "ivector" input.
  const int32 nnet_input_dim = info_.nnet.InputDim("input"),
              nnet_ivector_dim = info_.nnet.InputDim("ivector"),
              feat_input_dim = input_features_->Dim(),
              feat_ivector_dim = ivector_features_ != nullptr ? ivector_features_->Dim() : -1;
  if (nnet_input_dim != feat_input_dim)
    KALDI_ERR << "Input feature dimension mismatch: got " << feat_input_dim
              << " but network expects " << nnet_input_dim;
  if (nnet_ivector_dim != feat_ivector_dim)
    KALDI_ERR << "Ivector feature dimension mismatch: got " << feat_ivector_dim
              << " but network expects " << nnet_ivector_dim;
}

int32 DecodableNnetLoopedOnlineBase::NumFramesReady() const {
  const int32 features_ready = input_features_->NumFramesReady();
  if (features_ready == 0) return 0;
  const bool input_finished = input_features_->IsLastFrame(features_ready - 1);
  const int32 sf = info_.opts.frame_subsampling_factor;
  // Rounded up, because the last output frame may cover fewer than sf input frames: 219 inputs
  // with sf = 3 give 73.
  if (input_finished) return (features_ready + sf - 1) / sf - frame_offset_;
  // With right context 40, chunks of 24 and sf = 3, 100 ready inputs leave 60 usable, which is 2
  // whole chunks or 48 frames, so 16 output frames are ready.
  const int32 output_frames_ready = std::max(0, features_ready - info_.frames_right_context);
  const int32 chunks_ready = output_frames_ready / info_.frames_per_chunk;
  return chunks_ready * info_.frames_per_chunk / sf - frame_offset_;
}

bool DecodableNnetLoopedOnlineBase::IsLastFrame(int32 subsampled_frame) const {
  const int32 features_ready = input_features_->NumFramesReady();
  // With no input frames, -1 stands for the last frame, provided the source itself says that its
  // input ended empty.
  if (features_ready == 0) return subsampled_frame == -1 && input_features_->IsLastFrame(-1);
  const int32 sf = info_.opts.frame_subsampling_factor;
  return input_features_->IsLastFrame(features_ready - 1) &&
         subsampled_frame + frame_offset_ == (features_ready + sf - 1) / sf - 1;
}

void DecodableNnetLoopedOnlineBase::SetFrameOffset(int32 frame_offset) {
  // The new offset replaces the old one rather than adding to it. NumFramesReady already has the
  // old offset subtracted, so adding it back gives the limit in absolute frames.
  KALDI_ASSERT(0 <= frame_offset && frame_offset <= frame_offset_ + NumFramesReady());
  frame_offset_ = frame_offset;
}

void DecodableNnetLoopedOnlineBase::Checkpoint() {
  if (saved_log_post.NumRows() != current_log_post_.NumRows() ||
      saved_log_post.NumCols() != current_log_post_.NumCols())
    saved_log_post.Resize(current_log_post_.NumRows(), current_log_post_.NumCols(), kUndefined);
  saved_log_post.CopyFromMat(current_log_post_);
  // The counters, the log-likelihoods and ahead_ must be saved together: the computer may already
  // have run the chunks in ahead_, so its state is past num_chunks_computed_.
  saved_chunk_state = std::make_pair(num_chunks_computed_, current_log_post_subsampled_offset_);
  saved_ahead = ahead_;
  // The live computer becomes the checkpoint without a copy; KeepCheckpointApart makes the copy
  // later if it is needed.
  saved_computer.reset();
  computer_is_checkpoint = true;
}

void DecodableNnetLoopedOnlineBase::DropCheckpoint() {
  saved_computer.reset();
  computer_is_checkpoint = false;
}

void DecodableNnetLoopedOnlineBase::KeepCheckpointApart() {
  // A cleared flag means that the checkpoint is already apart or that there is none, so at most
  // one copy is made until the next Checkpoint or Rollback.
  if (!computer_is_checkpoint) return;
  saved_computer.reset(new NnetComputer(*computer_));
  computer_is_checkpoint = false;
}

void DecodableNnetLoopedOnlineBase::Rollback() {
  if (!saved_computer && !computer_is_checkpoint)
    KALDI_ERR << "Rollback called before any Checkpoint";
  if (current_log_post_.NumRows() != saved_log_post.NumRows() ||
      current_log_post_.NumCols() != saved_log_post.NumCols())
    current_log_post_.Resize(saved_log_post.NumRows(), saved_log_post.NumCols(), kUndefined);
  current_log_post_.CopyFromMat(saved_log_post);
  num_chunks_computed_ = saved_chunk_state.first;
  current_log_post_subsampled_offset_ = saved_chunk_state.second;
  // If the computer has not changed since the checkpoint, it is already right. Otherwise the saved
  // one moves in and becomes both live computer and checkpoint again, so a second Rollback works
  // too.
  if (!computer_is_checkpoint) {
    computer_ = std::move(saved_computer);
    computer_is_checkpoint = true;
  }
  ahead_ = saved_ahead;
}

void DecodableNnetLoopedOnlineBase::EnsureFrameIsComputed(int32 subsampled_frame) {
  // Earlier chunks have been overwritten, so a frame before the current chunk cannot be served.
  KALDI_ASSERT(subsampled_frame >= current_log_post_subsampled_offset_ &&
               "Frames must be accessed in order.");
  while (subsampled_frame >= current_log_post_subsampled_offset_ + current_log_post_.NumRows())
    AdvanceChunk();
}

namespace {

// Up to this many chunks are computed in one pass over the weights.
const int32 kMaxChunksPerRun = 4;

}  // namespace

int32 DecodableNnetLoopedOnlineBase::NumChunksToCompute() const {
  if (!info_.computation.chunks_run_together) return 1;
  const int32 frames_per_chunk = info_.frames_per_chunk / info_.opts.frame_subsampling_factor;
  const int32 frames_ready = NumFramesReady() + frame_offset_;
  // Rounded up to count a partial last chunk: 73 frames in chunks of 8 make 10 chunks, so 4 are
  // run at first and 2 once 8 are done. The minimum of 1 lets a request for a frame that is not
  // ready reach the error in AcceptChunkInput.
  const int32 chunks_ready =
      (frames_ready + frames_per_chunk - 1) / frames_per_chunk - num_chunks_computed_;
  return std::max(1, std::min(kMaxChunksPerRun, chunks_ready));
}

bool DecodableNnetLoopedOnlineBase::AheadHasSameInputs(int32 features_ready,
                                                       const Vector<BaseFloat> &ivector) const {
  // Frames past the end of the input are copies of the last one, so the
  // chunk read the same frames if it reached no such frame then or now, or
  // the input has not grown.
  const int32 last_frame = info_.computation.InputTimes(num_chunks_computed_).back();
  if (last_frame >= std::min(ahead_.features_ready, features_ready) &&
      features_ready != ahead_.features_ready)
    return false;
  return ivector.Dim() == ahead_.ivector.Dim() &&
         std::equal(ivector.Data(), ivector.Data() + ivector.Dim(), ahead_.ivector.Data());
}

void DecodableNnetLoopedOnlineBase::AcceptChunkInput(int32 chunk, int32 features_ready,
                                                     bool is_finished,
                                                     const Vector<BaseFloat> &ivector) {
  const std::vector<int32> times = info_.computation.InputTimes(chunk);
  Matrix<BaseFloat> features(static_cast<int32>(times.size()), input_features_->Dim(), kUndefined);
  for (size_t i = 0; i < times.size(); i++) {
    int32 frame = times[i];
    // With 50 frames ready and the input finished, time 60 reads frame 49 and time -40 reads frame
    // 0.
    if (frame >= features_ready) {
      if (!is_finished) KALDI_ERR << "Attempt to access frame past the end of the available input";
      frame = features_ready - 1;
    }
    if (frame < 0) frame = 0;
    SubVector<BaseFloat> row(features, static_cast<MatrixIndexT>(i));
    input_features_->GetFrame(frame, &row);
  }
  computer_->AcceptInput("input", &features);
  if (info_.has_ivectors) {
    const int32 num_ivectors = static_cast<int32>(info_.computation.IvectorTimes(chunk).size());
    Matrix<BaseFloat> ivectors(num_ivectors, ivector.Dim(), kUndefined);
    ivectors.CopyRowsFromVec(ivector);
    computer_->AcceptInput("ivector", &ivectors);
  }
}

void DecodableNnetLoopedOnlineBase::AdvanceChunk() {
  const int32 features_ready = input_features_->NumFramesReady();
  const bool is_finished = input_features_->IsLastFrame(features_ready - 1);
  // Every i-vector row of the chunk gets the latest estimate.
  Vector<BaseFloat> ivector;
  if (info_.has_ivectors) {
    ivector.Resize(ivector_features_->Dim());
    const int32 ivector_frames_ready = ivector_features_->NumFramesReady();
    // Takes the newest i-vector that does not lie beyond the ready input; if none is ready, the
    // vector stays zero.
    if (ivector_frames_ready > 0)
      ivector_features_->GetFrame(std::min(features_ready - 1, ivector_frames_ready - 1), &ivector);
  }
  const int32 rows_per_chunk = info_.frames_per_chunk / info_.opts.frame_subsampling_factor;
  // The computer has already run past these outdated chunks, so it must forget them before they
  // can be computed again. That changes its state, hence the copy for the checkpoint first.
  if (!ahead_.log_post.empty() && !AheadHasSameInputs(features_ready, ivector)) {
    KeepCheckpointApart();
    computer_->ForgetChunksFrom(num_chunks_computed_);
    ahead_ = ChunksAhead();
  }
  // Taking a finished chunk leaves the computer untouched, so no checkpoint copy is needed on this
  // path.
  if (!ahead_.log_post.empty()) {
    current_log_post_.Swap(&ahead_.log_post.front());
    ahead_.log_post.pop_front();
  } else {
    KeepCheckpointApart();
    const int32 num_chunks = NumChunksToCompute();
    for (int32 i = 0; i < num_chunks; i++)
      AcceptChunkInput(num_chunks_computed_ + i, features_ready, is_finished, ivector);
    computer_->Run();
    Matrix<BaseFloat> output;
    computer_->GetOutputDestructive("output", &output);
    // Priors are subtracted before scaling, so the acoustic scale applies to them as well.
    if (info_.log_priors.Dim() != 0) output.AddVecToRows(-1.0, info_.log_priors);
    output.Scale(info_.opts.acoustic_scale);
    current_log_post_ = output.RowRange(0, rows_per_chunk);
    for (int32 i = 1; i < num_chunks; i++)
      ahead_.log_post.emplace_back(output.RowRange(i * rows_per_chunk, rows_per_chunk));
    // With a single chunk the queue stays empty, and these two values are not consulted.
    if (num_chunks > 1) {
      ahead_.ivector = ivector;
      ahead_.features_ready = features_ready;
    }
  }
  num_chunks_computed_++;
  // The counter has just been raised, so the current chunk is one less: the third chunk, with 8
  // rows, starts at frame 16.
  current_log_post_subsampled_offset_ = (num_chunks_computed_ - 1) * rows_per_chunk;
}

BaseFloat DecodableNnetLoopedOnline::LogLikelihood(int32 subsampled_frame, int32 index) {
  subsampled_frame += frame_offset_;
  EnsureFrameIsComputed(subsampled_frame);
  return current_log_post_(subsampled_frame - current_log_post_subsampled_offset_, index - 1);
}

BaseFloat DecodableAmNnetLoopedOnline::LogLikelihood(int32 subsampled_frame, int32 transition_id) {
  subsampled_frame += frame_offset_;
  EnsureFrameIsComputed(subsampled_frame);
  return current_log_post_(subsampled_frame - current_log_post_subsampled_offset_,
                           trans_model_.TransitionIdToPdfFast(transition_id));
}

}  // namespace nnet3
}  // namespace kaldi
