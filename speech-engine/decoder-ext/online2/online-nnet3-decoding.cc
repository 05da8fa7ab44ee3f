/*
 * Decodes an utterance with a looped nnet3 model and lets the caller decode ahead tentatively,
 * then return to a checkpoint. The decodable keeps its own checkpoint, while the decoder is copied
 * only when it is about to change. live_is_checkpoint_ means decoder_ itself still is the
 * checkpoint; afterwards saved_decoder_ holds it. Any new method that changes decoder_ must
 * therefore call KeepCheckpointApart() first or give up the checkpoint.
 */
#include "decoder-ext/online2/online-nnet3-decoding.h"

#include "fstext/grammar-fst.h"
#include "lat/determinize-lattice-pruned.h"

namespace kaldi {

template <typename FST>
SingleUtteranceNnet3DecoderTpl<FST>::SingleUtteranceNnet3DecoderTpl(
    const LatticeFasterDecoderConfig &decoder_opts, const TransitionModel &trans_model,
    const nnet3::DecodableNnetSimpleLoopedInfo &info, const FST &fst,
    OnlineNnet2FeaturePipeline *features)
    : decoder_opts_(decoder_opts),
      input_feature_frame_shift_in_seconds_(features->FrameShiftInSeconds()),
      trans_model_(trans_model),
      decodable_(trans_model_, info, features->InputFeature(), features->IvectorFeature()),
      decoder_(new LatticeFasterOnlineDecoderTpl<FST>(fst, decoder_opts_)) {
  decoder_->InitDecoding();
}

template <typename FST>
void SingleUtteranceNnet3DecoderTpl<FST>::InitDecoding(int32 frame_offset) {
  KeepCheckpointApart();
  decoder_->InitDecoding();
  decodable_.SetFrameOffset(frame_offset);
}

template <typename FST>
void SingleUtteranceNnet3DecoderTpl<FST>::AdvanceDecoding() {
  // With no new frame ready the decoder stays as it is, so the costly copy is skipped: 40 ready
  // and 40 decoded copies nothing.
  if (decodable_.NumFramesReady() > decoder_->NumFramesDecoded()) KeepCheckpointApart();
  decoder_->AdvanceDecoding(&decodable_);
}

template <typename FST>
void SingleUtteranceNnet3DecoderTpl<FST>::FinalizeDecoding() {
  // A finalized decoder cannot be advanced further; the copy lets Rollback() return to one that
  // can.
  KeepCheckpointApart();
  decoder_->FinalizeDecoding();
}

template <typename FST>
int32 SingleUtteranceNnet3DecoderTpl<FST>::NumFramesDecoded() const {
  return decoder_->NumFramesDecoded();
}

template <typename FST>
void SingleUtteranceNnet3DecoderTpl<FST>::GetLattice(bool end_of_utterance,
                                                     CompactLattice *clat) const {
  if (NumFramesDecoded() == 0) KALDI_ERR << "You cannot get a lattice if you decoded no frames.";
  // The raw lattice is a scratch object: it is determinized and pruned with lattice_beam into
  // clat.
  Lattice raw_lat;
  decoder_->GetRawLattice(&raw_lat, end_of_utterance);
  if (!decoder_opts_.determinize_lattice)
    KALDI_ERR << "--determinize-lattice=false option is not supported at the moment";
  fst::DeterminizeLatticePhonePrunedWrapper(trans_model_, &raw_lat, decoder_opts_.lattice_beam,
                                            clat, decoder_opts_.det_opts);
}

template <typename FST>
void SingleUtteranceNnet3DecoderTpl<FST>::GetBestPath(bool end_of_utterance,
                                                      Lattice *best_path) const {
  decoder_->GetBestPath(best_path, end_of_utterance);
}

template <typename FST>
void SingleUtteranceNnet3DecoderTpl<FST>::Checkpoint() {
  // No decoder is copied here. Any older copy is dropped, so there is one checkpoint at a time.
  decodable_.Checkpoint();
  saved_decoder_.reset();
  live_is_checkpoint_ = true;
}

template <typename FST>
void SingleUtteranceNnet3DecoderTpl<FST>::AdvanceDecodingAndCheckpoint() {
  // Giving up the old checkpoint before advancing avoids a copy. If decoding throws, no checkpoint
  // is left and Rollback() raises an error.
  saved_decoder_.reset();
  live_is_checkpoint_ = false;
  decodable_.DropCheckpoint();
  decoder_->AdvanceDecoding(&decodable_);
  Checkpoint();
}

template <typename FST>
void SingleUtteranceNnet3DecoderTpl<FST>::Rollback() {
  if (saved_decoder_ == nullptr && !live_is_checkpoint_)
    KALDI_ERR << "Rollback() called before any Checkpoint()";
  decodable_.Rollback();
  // If the decoder has not changed since the checkpoint, only the decodable needs restoring.
  // Otherwise the saved copy becomes the live decoder and again counts as the checkpoint, so
  // Rollback() can be repeated.
  if (!live_is_checkpoint_) {
    decoder_ = std::move(saved_decoder_);
    live_is_checkpoint_ = true;
  }
}

template <typename FST>
void SingleUtteranceNnet3DecoderTpl<FST>::KeepCheckpointApart() {
  if (!live_is_checkpoint_) return;
  saved_decoder_.reset(new LatticeFasterOnlineDecoderTpl<FST>(*decoder_));
  live_is_checkpoint_ = false;
}

// The template bodies live in this source file, so another FST type needs its own line here to
// link.
template class SingleUtteranceNnet3DecoderTpl<fst::Fst<fst::StdArc> >;
template class SingleUtteranceNnet3DecoderTpl<fst::ConstGrammarFst>;
template class SingleUtteranceNnet3DecoderTpl<fst::VectorGrammarFst>;

}  // namespace kaldi
