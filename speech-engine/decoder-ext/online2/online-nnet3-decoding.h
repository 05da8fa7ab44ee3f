// Decoding of one utterance with a looped nnet3 model over an online feature
// pipeline. The search can be checkpointed and rolled back, so that a result
// can be taken in the middle of the stream (which finalizes the search) and
// decoding then carries on as if it had not been.
#ifndef KALDI_ONLINE2_ONLINE_NNET3_DECODING_H_
#define KALDI_ONLINE2_ONLINE_NNET3_DECODING_H_

#include <memory>

#include "decoder-ext/decoder/lattice-faster-online-decoder.h"
#include "decoder-ext/nnet3/decodable-online-looped.h"
#include "decoder-ext/online2/online-nnet2-feature-pipeline.h"
#include "hmm/transition-model.h"
#include "lat/kaldi-lattice.h"

namespace kaldi {

template <typename FST>
class SingleUtteranceNnet3DecoderTpl {
 public:
  // Builds the decodable over the pipeline's features and a decoder over fst,
  // and initialises decoding. The references and the pipeline must outlive
  // this object.
  SingleUtteranceNnet3DecoderTpl(const LatticeFasterDecoderConfig &decoder_opts,
                                 const TransitionModel &trans_model,
                                 const nnet3::DecodableNnetSimpleLoopedInfo &info, const FST &fst,
                                 OnlineNnet2FeaturePipeline *features);

  SingleUtteranceNnet3DecoderTpl(const SingleUtteranceNnet3DecoderTpl &) = delete;
  SingleUtteranceNnet3DecoderTpl &operator=(const SingleUtteranceNnet3DecoderTpl &) = delete;

  // Restarts the search; frame_offset shifts the decodable's frame numbers.
  void InitDecoding(int32 frame_offset = 0);

  // Decodes every frame the features make ready.
  void AdvanceDecoding();

  // Final pruning; afterwards only Rollback() lets decoding go on.
  void FinalizeDecoding();

  int32 NumFramesDecoded() const;

  // The determinized lattice of the search so far, pruned to the lattice
  // beam; with end_of_utterance, final costs count when a final state was
  // reached. Errors if no frame was decoded.
  void GetLattice(bool end_of_utterance, CompactLattice *clat) const;

  // The best path by traceback (see LatticeFasterOnlineDecoderTpl).
  void GetBestPath(bool end_of_utterance, Lattice *best_path) const;

  const LatticeFasterOnlineDecoderTpl<FST> &Decoder() const { return *decoder_; }

  // Saves the search and the decodable's state, replacing any earlier
  // checkpoint. On failure nothing has changed. The search is copied only
  // when it next changes, so a rollback to a search that has not changed
  // since costs nothing.
  void Checkpoint();

  // AdvanceDecoding() then Checkpoint(), without keeping the earlier
  // checkpoint while decoding: saves copying the search. If decoding fails,
  // no checkpoint remains until the next one is taken.
  void AdvanceDecodingAndCheckpoint();

  // Returns the search and the decodable to the last checkpoint, which stays
  // in place for later rollbacks. Errors if no checkpoint was taken.
  void Rollback();

  // Frees the saved decoder, then the live one, then the decodable.
  ~SingleUtteranceNnet3DecoderTpl() = default;

 private:
  // Before the live search changes: copies it to saved_decoder_ if it is
  // the checkpoint.
  void KeepCheckpointApart();

  const LatticeFasterDecoderConfig &decoder_opts_;
  BaseFloat input_feature_frame_shift_in_seconds_;
  const TransitionModel &trans_model_;
  nnet3::DecodableAmNnetLoopedOnline decodable_;
  std::unique_ptr<LatticeFasterOnlineDecoderTpl<FST> > decoder_;
  // The checkpointed search: saved_decoder_ if set, else decoder_ while
  // live_is_checkpoint_, else none.
  std::unique_ptr<LatticeFasterOnlineDecoderTpl<FST> > saved_decoder_;
  bool live_is_checkpoint_ = false;
};

typedef SingleUtteranceNnet3DecoderTpl<fst::Fst<fst::StdArc> > SingleUtteranceNnet3Decoder;

}  // namespace kaldi

#endif  // KALDI_ONLINE2_ONLINE_NNET3_DECODING_H_
