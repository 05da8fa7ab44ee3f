/*
 * Turns audio that arrives in pieces into feature frames. AcceptWaveform joins each non-empty
 * piece to the samples kept from before and calls ComputeFeatures, which windows the newly
 * completed frames, computes them in one batch, appends them to features_ for GetFrame and drops
 * the samples no longer needed. waveform_offset_ ties the calls together: it counts the dropped
 * samples, so waveform_offset_ plus an index into waveform_remainder_ is a position in the whole
 * audio.
 */
#include "decoder-ext/feat/online-feature.h"

namespace kaldi {

template <class C>
OnlineGenericBaseFeature<C>::OnlineGenericBaseFeature(const typename C::Options &opts)
    : computer_(opts),
      window_function_(computer_.GetFrameOptions()),
      features_(opts.frame_opts.max_feature_vectors),
      input_finished_(false),
      sampling_frequency_(opts.frame_opts.samp_freq),
      waveform_offset_(0) {}

template <class C>
void OnlineGenericBaseFeature<C>::GetFrame(int32 frame, VectorBase<BaseFloat> *feat) {
  feat->CopyFromVec(*(features_.At(frame)));
}

template <class C>
void OnlineGenericBaseFeature<C>::AcceptWaveform(BaseFloat sampling_rate,
                                                 const VectorBase<BaseFloat> &original_waveform) {
  // This check comes first, so an empty piece is ignored even after InputFinished or with another
  // sampling rate.
  if (original_waveform.Dim() == 0) return;
  if (input_finished_) KALDI_ERR << "AcceptWaveform called after InputFinished() was called.";
  if (sampling_rate != sampling_frequency_)
    KALDI_ERR << "Sampling frequency mismatch, expected " << sampling_frequency_ << ", got "
              << sampling_rate << "\nPerhaps you want to use the options "
              << "--allow_{upsample,downsample}; resampling is not available here.";
  Vector<BaseFloat> appended(waveform_remainder_.Dim() + original_waveform.Dim());
  if (waveform_remainder_.Dim() != 0)
    appended.Range(0, waveform_remainder_.Dim()).CopyFromVec(waveform_remainder_);
  appended.Range(waveform_remainder_.Dim(), original_waveform.Dim()).CopyFromVec(original_waveform);
  waveform_remainder_.Swap(&appended);
  ComputeFeatures();
}

template <class C>
void OnlineGenericBaseFeature<C>::ComputeFeatures() {
  const FrameExtractionOptions &frame_opts = computer_.GetFrameOptions();
  int64 num_samples_total = waveform_offset_ + waveform_remainder_.Dim();
  int32 num_frames_old = features_.Size(),
        num_frames_new = NumFrames(num_samples_total, frame_opts, input_finished_);
  KALDI_ASSERT(num_frames_new >= num_frames_old);

  // The new frames are prepared first and then computed together.
  int32 num_new = num_frames_new - num_frames_old;
  if (num_new > 0) {
    Matrix<BaseFloat> windows(num_new, frame_opts.PaddedWindowSize(), kUndefined);
    Vector<BaseFloat> window, raw_log_energies(num_new);
    bool need_raw_log_energy = computer_.NeedRawLogEnergy();
    for (int32 i = 0; i < num_new; i++) {
      // Frame numbers count from the start of the audio, so the window is located through
      // waveform_offset_. When raw energy is not needed, the entry keeps its initial zero.
      ExtractWindow(waveform_offset_, waveform_remainder_, num_frames_old + i, frame_opts,
                    window_function_, &window,
                    need_raw_log_energy ? &raw_log_energies(i) : nullptr);
      windows.Row(i).CopyFromVec(window);
    }
    Matrix<BaseFloat> features(num_new, computer_.Dim(), kUndefined);
    computer_.ComputeFrames(raw_log_energies, 1.0, &windows, &features);
    for (int32 i = 0; i < num_new; i++) features_.PushBack(new Vector<BaseFloat>(features.Row(i)));
  }
  // Keep only the samples from the first sample of the next frame on.
  int64 first_sample_of_next_frame = FirstSampleOfFrame(num_frames_new, frame_opts);
  // With 400-sample windows every 160 samples and snip_edges true, 8000 samples give 48 frames;
  // frame 48 starts at sample 7680, so 320 samples stay.
  int64 samples_to_discard = first_sample_of_next_frame - waveform_offset_;
  if (samples_to_discard > 0) {
    int32 new_num_samples = static_cast<int32>(waveform_remainder_.Dim() - samples_to_discard);
    // In this case the offset advances by the samples held, not by samples_to_discard, so that the
    // next num_samples_total still equals the number of samples received.
    if (new_num_samples <= 0) {
      // Only possible with snip_edges false and frames past the end.
      waveform_offset_ += waveform_remainder_.Dim();
      waveform_remainder_.Resize(0);
    } else {
      Vector<BaseFloat> new_remainder(new_num_samples);
      new_remainder.CopyFromVec(
          waveform_remainder_.Range(static_cast<int32>(samples_to_discard), new_num_samples));
      waveform_offset_ += samples_to_discard;
      waveform_remainder_.Swap(&new_remainder);
    }
  }
}

// The member definitions live here rather than in the header, so a further computer type needs its
// own instantiation line to link.
template class OnlineGenericBaseFeature<MfccComputer>;

}  // namespace kaldi
