/*
 * Cuts a waveform into overlapping frames and prepares each for the FFT. NumFrames and
 * FirstSampleOfFrame fix the framing, and ExtractWindow relies on the latter to locate a frame,
 * copies or mirrors its samples, zeroes the padding and hands the unpadded part to ProcessWindow.
 * That applies dither, mean removal, the optional energy measurement, pre-emphasis and the window
 * function, in this order. The window table is computed once from the options and must have the
 * same frame length as the frames it multiplies.
 */
#include "feat/feature-window.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kaldi {

FeatureWindowFunction::FeatureWindowFunction(const FrameExtractionOptions &opts) {
  int32 frame_length = opts.WindowSize();
  KALDI_ASSERT(frame_length > 0);
  window.Resize(frame_length);
  // Dividing by the length less one puts the last sample at a full period, so the window is
  // symmetric: for 400 samples, index 399 reaches 2 pi.
  double a = M_2PI / (frame_length - 1);
  for (int32 i = 0; i < frame_length; i++) {
    double i_fl = static_cast<double>(i);
    if (opts.window_type == "hanning") {
      window(i) = 0.5 - 0.5 * cos(a * i_fl);
    } else if (opts.window_type == "sine") {
      // Half the angle runs from 0 to pi, a single arch.
      window(i) = sin(0.5 * a * i_fl);
    } else if (opts.window_type == "hamming") {
      window(i) = 0.54 - 0.46 * cos(a * i_fl);
    } else if (opts.window_type == "povey") {
      window(i) = pow(0.5 - 0.5 * cos(a * i_fl), 0.85);
    } else if (opts.window_type == "rectangular") {
      window(i) = 1.0;
    } else if (opts.window_type == "blackman") {
      window(i) = opts.blackman_coeff - 0.5 * cos(a * i_fl) +
                  (0.5 - opts.blackman_coeff) * cos(2 * a * i_fl);
    } else {
      KALDI_ERR << "Invalid window type " << opts.window_type;
    }
  }
}

int32 NumFrames(int64 num_samples, const FrameExtractionOptions &opts, bool flush) {
  int64 frame_shift = opts.WindowShift();
  int64 frame_length = opts.WindowSize();
  if (opts.snip_edges) {
    if (num_samples < frame_length) return 0;
    // 16000 samples with length 400 and shift 160 give 1 + 97 = 98 frames; the last ends at 15920
    // and the remaining 80 samples are unused.
    return static_cast<int32>(1 + (num_samples - frame_length) / frame_shift);
  }
  // Frames are centred on multiples of the shift (plus half a shift).
  int32 num_frames = static_cast<int32>((num_samples + (frame_shift / 2)) / frame_shift);
  // At the end of the input, frames reaching past it still count, since ExtractWindow can mirror
  // the missing samples.
  if (flush) return num_frames;
  // Leave out frames whose end is past the samples seen so far.
  int64 end_sample_of_last_frame = FirstSampleOfFrame(num_frames - 1, opts) + frame_length;
  // For 16000 samples, length 400 and shift 160, the count starts at 100. Frame 99 would end at
  // 16120 and is dropped; frame 98 ends at 15960, so 99 remain.
  while (num_frames > 0 && end_sample_of_last_frame > num_samples) {
    num_frames--;
    end_sample_of_last_frame -= frame_shift;
  }
  return num_frames;
}

int64 FirstSampleOfFrame(int32 frame, const FrameExtractionOptions &opts) {
  int64 frame_shift = opts.WindowShift();
  if (opts.snip_edges) return frame * frame_shift;
  int64 midpoint_of_frame = frame_shift * frame + frame_shift / 2;
  // Can be negative: with shift 160 and length 400, frame 0 starts at 80 - 200 = -120.
  return midpoint_of_frame - opts.WindowSize() / 2;
}

void Dither(VectorBase<BaseFloat> *waveform, BaseFloat dither_value) {
  if (dither_value == 0.0) return;
  const int32 dim = waveform->Dim(), kBlock = 256;
  BaseFloat *data = waveform->Data();
  // One generator serves the whole call, so the blocks below continue a single sequence.
  RandomState rstate;
  float draws[kBlock];
  for (int32 start = 0; start < dim; start += kBlock) {
    // The last block may be shorter than the buffer.
    const int32 n = std::min(kBlock, dim - start);
    RandGaussFill(draws, n, &rstate);
    for (int32 i = 0; i < n; i++) data[start + i] += draws[i] * dither_value;
  }
}

void Preemphasize(VectorBase<BaseFloat> *waveform, BaseFloat preemph_coeff) {
  if (preemph_coeff == 0.0) return;
  KALDI_ASSERT(preemph_coeff >= 0.0 && preemph_coeff <= 1.0);
  BaseFloat *data = waveform->Data();
  // Runs backwards so that data[i - 1] still holds its original value when it is used.
  for (int32 i = waveform->Dim() - 1; i > 0; i--) data[i] -= preemph_coeff * data[i - 1];
  // The first sample has no predecessor and stands in for it. With 0.97, the samples 10, 20 become
  // 0.3, 10.3.
  data[0] -= preemph_coeff * data[0];
}

void ProcessWindow(const FrameExtractionOptions &opts, const FeatureWindowFunction &window_function,
                   VectorBase<BaseFloat> *window, BaseFloat *log_energy_pre_window) {
  int32 frame_length = opts.WindowSize();
  KALDI_ASSERT(window->Dim() == frame_length);
  if (opts.dither != 0.0) Dither(window, opts.dither);
  if (opts.remove_dc_offset) window->Add(-window->Sum() / frame_length);
  // Measured here, the energy includes dither and mean removal but neither pre-emphasis nor the
  // window.
  if (log_energy_pre_window != nullptr) {
    BaseFloat energy =
        std::max<BaseFloat>(VecVec(*window, *window), std::numeric_limits<float>::epsilon());
    *log_energy_pre_window = Log(energy);
  }
  if (opts.preemph_coeff != 0.0) Preemphasize(window, opts.preemph_coeff);
  window->MulElements(window_function.window);
}

void ExtractWindow(int64 sample_offset, const VectorBase<BaseFloat> &wave, int32 f,
                   const FrameExtractionOptions &opts, const FeatureWindowFunction &window_function,
                   Vector<BaseFloat> *window, BaseFloat *log_energy_pre_window) {
  KALDI_ASSERT(sample_offset >= 0 && wave.Dim() != 0);
  int32 frame_length = opts.WindowSize(), frame_length_padded = opts.PaddedWindowSize();
  int64 num_samples = sample_offset + wave.Dim();
  int64 start_sample = FirstSampleOfFrame(f, opts), end_sample = start_sample + frame_length;
  if (opts.snip_edges) {
    // The whole frame must lie within the samples held in wave; nothing is mirrored in this mode.
    KALDI_ASSERT(start_sample >= sample_offset && end_sample <= num_samples);
  } else {
    // Mirroring on the left is right only at the true start of the signal. With an offset, samples
    // before wave did exist, so the frame may not reach back to them.
    KALDI_ASSERT(sample_offset == 0 || start_sample >= sample_offset);
  }
  // Leaving the contents undefined is fine because every element is written below, the padding
  // included.
  if (window->Dim() != frame_length_padded) window->Resize(frame_length_padded, kUndefined);

  // Offset of the frame's first sample within wave.
  int32 wave_start = static_cast<int32>(start_sample - sample_offset);
  int32 wave_end = wave_start + frame_length;
  if (wave_start >= 0 && wave_end <= wave.Dim()) {
    window->Range(0, frame_length).CopyFromVec(wave.Range(wave_start, frame_length));
  } else {
    // Mirror samples that fall outside the signal, repeating the edge sample.
    int32 wave_dim = wave.Dim();
    for (int32 s = 0; s < frame_length; s++) {
      int32 s_in_wave = s + wave_start;
      // With 5 samples, index -1 maps to 0 and 5 maps to 4. A wave shorter than the frame may need
      // several reflections: with 2 samples, -4 goes to 3 and then to 0. An empty wave would never
      // leave this loop, hence the assertion at the top.
      while (s_in_wave < 0 || s_in_wave >= wave_dim) {
        if (s_in_wave < 0)
          s_in_wave = -s_in_wave - 1;
        else
          s_in_wave = 2 * wave_dim - 1 - s_in_wave;
      }
      (*window)(s) = wave(s_in_wave);
    }
  }
  if (frame_length_padded > frame_length)
    window->Range(frame_length, frame_length_padded - frame_length).SetZero();

  // A view without the padding, so the length check in ProcessWindow holds and the padded zeros
  // stay zero.
  SubVector<BaseFloat> frame(*window, 0, frame_length);
  ProcessWindow(opts, window_function, &frame, log_energy_pre_window);
}

}  // namespace kaldi
