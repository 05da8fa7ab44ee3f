// The acoustic scores a decoder consumes: one log-likelihood per (frame,
// transition id), frames numbered from 0.
#ifndef KALDI_ITF_DECODABLE_ITF_H_
#define KALDI_ITF_DECODABLE_ITF_H_

#include "base/kaldi-common.h"

namespace kaldi {

class DecodableInterface {
 public:
  // Scaled log-likelihood of the transition id's pdf at the frame.
  // REQUIRES: frame < NumFramesReady(), index >= 1.
  virtual BaseFloat LogLikelihood(int32 frame, int32 index) = 0;

  // True if the frame is the last one of the input. Only for decodables that
  // know their length.
  virtual bool IsLastFrame(int32 frame) const = 0;

  // Number of frames that can be scored now; it may grow as input arrives.
  virtual int32 NumFramesReady() const {
    KALDI_ERR << "NumFramesReady() not implemented for this decodable type.";
    return -1;
  }

  // Number of distinct indices (transition ids or pdfs) that can be scored.
  virtual int32 NumIndices() const = 0;

  virtual ~DecodableInterface() {}
};

}  // namespace kaldi

#endif  // KALDI_ITF_DECODABLE_ITF_H_
