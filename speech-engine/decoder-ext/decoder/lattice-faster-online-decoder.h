// The lattice-faster decoder over tokens with backpointers, which gives the
// best path by tracing back from the last frame without building a lattice.
#ifndef KALDI_DECODER_LATTICE_FASTER_ONLINE_DECODER_H_
#define KALDI_DECODER_LATTICE_FASTER_ONLINE_DECODER_H_

#include "decoder-ext/decoder/lattice-faster-decoder.h"

namespace kaldi {

template <typename FST>
class LatticeFasterOnlineDecoderTpl
    : public LatticeFasterDecoderTpl<FST, decoder::BackpointerToken> {
 public:
  typedef typename FST::Arc Arc;
  typedef typename Arc::StateId StateId;
  typedef decoder::BackpointerToken Token;
  typedef LatticeFasterDecoderTpl<FST, Token> Base;

  // A position on the best path: a token and the frame it was reached on.
  struct BestPathIterator {
    void *tok;
    int32 frame;  // -1 at the start token's frame entry
    BestPathIterator(void *t, int32 f) : tok(t), frame(f) {}
    bool Done() const { return tok == nullptr; }
  };

  LatticeFasterOnlineDecoderTpl(const FST &fst, const LatticeFasterDecoderConfig &config)
      : Base(fst, config) {}
  LatticeFasterOnlineDecoderTpl(const LatticeFasterDecoderConfig &config, FST *fst)
      : Base(config, fst) {}

  // Deep copy (see the base class).
  LatticeFasterOnlineDecoderTpl(const LatticeFasterOnlineDecoderTpl &other) : Base(other) {}

  LatticeFasterOnlineDecoderTpl &operator=(const LatticeFasterOnlineDecoderTpl &) = delete;

  // Best path as a linear lattice, states numbered from its end, starting
  // with an epsilon arc of weight One. False if no token qualifies.
  bool GetBestPath(Lattice *ofst, bool use_final_probs = true) const;

  // The best token of the last frame (with final costs if use_final_probs
  // and any final state is active); *final_cost receives its final cost.
  // REQUIRES: NumFramesDecoded() > 0.
  BestPathIterator BestPathEnd(bool use_final_probs, BaseFloat *final_cost = nullptr) const;

  // One step back along the best path: *arc receives the link into iter's
  // token (unshifted costs), and the result is the predecessor.
  BestPathIterator TraceBackBestPath(BestPathIterator iter, LatticeArc *arc) const;
};

typedef LatticeFasterOnlineDecoderTpl<fst::StdFst> LatticeFasterOnlineDecoder;

}  // namespace kaldi

#endif  // KALDI_DECODER_LATTICE_FASTER_ONLINE_DECODER_H_
