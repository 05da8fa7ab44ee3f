// Interfaces of online features: frame-by-frame sources whose number of
// ready frames grows as input arrives, and the base features that take the
// waveform.
#ifndef KALDI_ITF_ONLINE_FEATURE_ITF_H_
#define KALDI_ITF_ONLINE_FEATURE_ITF_H_

#include <vector>

#include "base/kaldi-common.h"
#include "matrix/matrix-lib.h"

namespace kaldi {

class OnlineFeatureInterface {
 public:
  virtual int32 Dim() const = 0;

  // Number of frames that GetFrame can return now; it never decreases.
  virtual int32 NumFramesReady() const = 0;

  // True if the frame is known to be the last one (input finished). With the
  // input finished and no frames, IsLastFrame(-1) is true.
  virtual bool IsLastFrame(int32 frame) const = 0;

  // Copies the frame into feat. REQUIRES: 0 <= frame < NumFramesReady(),
  // feat->Dim() == Dim().
  virtual void GetFrame(int32 frame, VectorBase<BaseFloat> *feat) = 0;

  // Copies the listed frames into the rows of feats, in order.
  virtual void GetFrames(const std::vector<int32> &frames, MatrixBase<BaseFloat> *feats) {
    KALDI_ASSERT(static_cast<int32>(frames.size()) == feats->NumRows());
    for (size_t i = 0; i < frames.size(); i++) {
      SubVector<BaseFloat> feat(*feats, static_cast<MatrixIndexT>(i));
      GetFrame(frames[i], &feat);
    }
  }

  // Seconds between frames.
  virtual BaseFloat FrameShiftInSeconds() const = 0;

  virtual ~OnlineFeatureInterface() {}
};

// A feature that takes the waveform directly.
class OnlineBaseFeature : public OnlineFeatureInterface {
 public:
  // Adds samples (on the 16-bit integer scale) at the given rate.
  virtual void AcceptWaveform(BaseFloat sampling_rate, const VectorBase<BaseFloat> &waveform) = 0;

  // Marks the end of the input, so that the last frames count as final.
  virtual void InputFinished() = 0;
};

}  // namespace kaldi

#endif  // KALDI_ITF_ONLINE_FEATURE_ITF_H_
