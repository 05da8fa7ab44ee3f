// The base online feature, which turns the waveform into frames as it
// arrives.
//
// Its InputFinished only marks the input finished, computing nothing, and
// RevertInputFinished clears the mark again, so that a caller can take an
// interim result at the end of the audio so far and then go on streaming.
#ifndef DECODER_EXT_FEAT_ONLINE_FEATURE_H_
#define DECODER_EXT_FEAT_ONLINE_FEATURE_H_

#include "base/kaldi-common.h"
#include "feat/feature-mfcc.h"
#include "feat/feature-window.h"
#include "feat/online-feature.h"
#include "itf/online-feature-itf.h"
#include "matrix/matrix-lib.h"

namespace kaldi {

template <class C>
class OnlineGenericBaseFeature : public OnlineBaseFeature {
 public:
  // Raises the computer's construction errors (bad options).
  explicit OnlineGenericBaseFeature(const typename C::Options &opts);

  int32 Dim() const override { return computer_.Dim(); }
  // Last frame: input finished and frame == NumFramesReady() - 1.
  bool IsLastFrame(int32 frame) const override {
    return input_finished_ && frame == NumFramesReady() - 1;
  }
  BaseFloat FrameShiftInSeconds() const override {
    return computer_.GetFrameOptions().frame_shift_ms / 1000.0f;
  }
  int32 NumFramesReady() const override { return features_.Size(); }
  void GetFrame(int32 frame, VectorBase<BaseFloat> *feat) override;

  // Appends samples and computes every frame they complete. An empty
  // waveform returns at once. Errors: input already finished ("AcceptWaveform
  // called after InputFinished() was called."), a sampling rate other than
  // the configured one.
  void AcceptWaveform(BaseFloat sampling_rate, const VectorBase<BaseFloat> &waveform) override;

  // Marks the input finished and nothing else: no frame is computed.
  void InputFinished() override { input_finished_ = true; }

  // Clears the input-finished mark; computed frames stay as they are and
  // AcceptWaveform accepts audio again.
  virtual void RevertInputFinished() { input_finished_ = false; }

 private:
  // Computes the frames that the samples so far complete, then drops the
  // samples that no later frame needs.
  void ComputeFeatures();

  C computer_;
  FeatureWindowFunction window_function_;
  RecyclingVector features_;
  bool input_finished_;
  BaseFloat sampling_frequency_;
  int64 waveform_offset_;  // samples already dropped from the front
  Vector<BaseFloat> waveform_remainder_;
};

typedef OnlineGenericBaseFeature<MfccComputer> OnlineMfcc;

}  // namespace kaldi

#endif  // DECODER_EXT_FEAT_ONLINE_FEATURE_H_
