// Cutting the waveform into overlapping frames and preparing each frame for
// the FFT: dither, DC removal, pre-emphasis and the analysis window.
#ifndef KALDI_FEAT_FEATURE_WINDOW_H_
#define KALDI_FEAT_FEATURE_WINDOW_H_

#include <string>

#include "base/kaldi-common.h"
#include "matrix/matrix-lib.h"

namespace kaldi {

struct FrameExtractionOptions {
  BaseFloat samp_freq;         // Hz; input at any other rate is refused
  BaseFloat frame_shift_ms;    // from the start of one frame to the next
  BaseFloat frame_length_ms;   // samples in a frame, as a duration
  BaseFloat dither;            // standard deviation of the Gaussian noise added; 0 = off
  BaseFloat preemph_coeff;     // x[i] -= preemph_coeff * x[i-1]; 0 = off
  bool remove_dc_offset;       // subtract each frame's mean from it
  std::string window_type;     // povey, hanning, hamming, sine, rectangular, blackman
  bool round_to_power_of_two;  // zero-pad frames to a power-of-two FFT length
  BaseFloat blackman_coeff;    // the constant term of the blackman window
  bool snip_edges;             // true: only frames that lie wholly inside the signal
  bool allow_downsample;       // not read: there is no resampling
  bool allow_upsample;         // not read: there is no resampling
  int32 max_feature_vectors;   // frames an online feature keeps; -1 = all

  FrameExtractionOptions()
      : samp_freq(16000),
        frame_shift_ms(10.0),
        frame_length_ms(25.0),
        dither(1.0),
        preemph_coeff(0.97),
        remove_dc_offset(true),
        window_type("povey"),
        round_to_power_of_two(true),
        blackman_coeff(0.42),
        snip_edges(true),
        allow_downsample(false),
        allow_upsample(false),
        max_feature_vectors(-1) {}

  int32 WindowShift() const { return static_cast<int32>(samp_freq * 0.001 * frame_shift_ms); }
  int32 WindowSize() const { return static_cast<int32>(samp_freq * 0.001 * frame_length_ms); }
  // The FFT length: WindowSize(), rounded up to a power of two if asked.
  int32 PaddedWindowSize() const {
    return round_to_power_of_two ? RoundUpToNearestPowerOfTwo(WindowSize()) : WindowSize();
  }
};

// The analysis window of WindowSize() samples.
struct FeatureWindowFunction {
  FeatureWindowFunction() {}
  // Raises an error for an unknown window type.
  explicit FeatureWindowFunction(const FrameExtractionOptions &opts);
  Vector<BaseFloat> window;
};

// Number of frames in num_samples samples. With snip_edges false the count
// depends on flush: without it, frames that would reach past the end are left
// out until more samples arrive.
int32 NumFrames(int64 num_samples, const FrameExtractionOptions &opts, bool flush = true);

// Index of the first sample of the frame (negative for the first frames when
// snip_edges is false).
int64 FirstSampleOfFrame(int32 frame, const FrameExtractionOptions &opts);

// Adds dither_value times a fresh standard Gaussian draw to each sample.
void Dither(VectorBase<BaseFloat> *waveform, BaseFloat dither_value);

// waveform[i] -= coeff * waveform[i-1] from the end down, waveform[0] -= coeff
// * waveform[0].
void Preemphasize(VectorBase<BaseFloat> *waveform, BaseFloat preemph_coeff);

// Applies dither, DC removal, pre-emphasis and the window to one frame of
// WindowSize() samples. If log_energy_pre_window is not null it receives the
// log energy after DC removal, before pre-emphasis.
void ProcessWindow(const FrameExtractionOptions &opts, const FeatureWindowFunction &window_function,
                   VectorBase<BaseFloat> *window, BaseFloat *log_energy_pre_window = nullptr);

// Extracts frame f from wave, whose first sample is sample sample_offset of
// the whole signal, and processes it. window is resized to
// PaddedWindowSize(), the padding zero. Samples outside the signal are
// mirrored at its edges.
void ExtractWindow(int64 sample_offset, const VectorBase<BaseFloat> &wave, int32 f,
                   const FrameExtractionOptions &opts, const FeatureWindowFunction &window_function,
                   Vector<BaseFloat> *window, BaseFloat *log_energy_pre_window = nullptr);

}  // namespace kaldi

#endif  // KALDI_FEAT_FEATURE_WINDOW_H_
