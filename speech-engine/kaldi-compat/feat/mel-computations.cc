/*
 * Builds triangular filters evenly spaced on the mel scale and applies them to power spectra as
 * short weighted sums. The constructor does the mel arithmetic once and keeps, for each filter,
 * its first FFT bin and the weights from there; both Compute overloads then only read these
 * through ComputeGroup. Separate helpers fill the DCT matrix and the lifter coefficients, sharing
 * no state with the filters.
 */
#include "feat/mel-computations.h"

#include <cmath>

namespace kaldi {

MelBanks::MelBanks(const MelBanksOptions &opts, const FrameExtractionOptions &frame_opts,
                   BaseFloat vtln_warp_factor)
    : debug_(opts.debug_mel) {
  if (vtln_warp_factor != 1.0) KALDI_ERR << "VTLN warping is not supported.";
  int32 num_bins = opts.num_bins;
  if (num_bins < 3) KALDI_ERR << "Must have at least 3 mel bins";
  BaseFloat sample_freq = frame_opts.samp_freq;
  int32 window_length_padded = frame_opts.PaddedWindowSize();
  KALDI_ASSERT(window_length_padded % 2 == 0);
  // A 512-point FFT gives bins 0 to 255 here. Bin 256 sits at the Nyquist frequency, which no
  // triangle reaches beyond, so its weight would be zero.
  int32 num_fft_bins = window_length_padded / 2;
  BaseFloat nyquist = 0.5 * sample_freq;

  BaseFloat low_freq = opts.low_freq, high_freq;
  // At 16 kHz, 0 gives 8000 Hz and -400 gives 7600 Hz.
  if (opts.high_freq > 0.0)
    high_freq = opts.high_freq;
  else
    high_freq = nyquist + opts.high_freq;

  if (low_freq < 0.0 || low_freq >= nyquist || high_freq <= 0.0 || high_freq > nyquist ||
      high_freq <= low_freq)
    KALDI_ERR << "Bad values in options: low-freq " << low_freq << " and high-freq " << high_freq
              << " vs. nyquist " << nyquist;

  BaseFloat fft_bin_width = sample_freq / window_length_padded;
  BaseFloat mel_low_freq = MelScale(low_freq);
  BaseFloat mel_high_freq = MelScale(high_freq);
  // Neighbouring triangles overlap by half.
  BaseFloat mel_freq_delta = (mel_high_freq - mel_low_freq) / (num_bins + 1);

  bins_.resize(num_bins);
  center_freqs_.Resize(num_bins);
  for (int32 bin = 0; bin < num_bins; bin++) {
    // The mel range is cut by num_bins + 2 evenly spaced points, and bin b rises from point b to
    // its peak at b + 1 and falls to b + 2. The last bin therefore ends at mel_high_freq.
    BaseFloat left_mel = mel_low_freq + bin * mel_freq_delta,
              center_mel = mel_low_freq + (bin + 1) * mel_freq_delta,
              right_mel = mel_low_freq + (bin + 2) * mel_freq_delta;
    center_freqs_(bin) = InverseMelScale(center_mel);
    Vector<BaseFloat> this_bin(num_fft_bins);
    int32 first_index = -1, last_index = -1;
    for (int32 i = 0; i < num_fft_bins; i++) {
      BaseFloat freq = fft_bin_width * i;
      BaseFloat mel = MelScale(freq);
      // The strict bounds leave out FFT bins exactly on an edge, whose weight would be zero. Since
      // mel grows with i, the bins kept are contiguous.
      if (mel > left_mel && mel < right_mel) {
        BaseFloat weight;
        if (mel <= center_mel)
          weight = (mel - left_mel) / (center_mel - left_mel);
        else
          weight = (right_mel - mel) / (right_mel - center_mel);
        this_bin(i) = weight;
        if (first_index == -1) first_index = i;
        last_index = i;
      }
    }
    // With many narrow triangles, one can fall between two neighbouring FFT bins and get no weight
    // at all; it would have no range to store.
    if (first_index == -1 || last_index < first_index)
      KALDI_ERR << "You may have set --num-mel-bins too large: mel bin " << bin
                << " covers no FFT bin.";
    bins_[bin].first = first_index;
    int32 size = last_index + 1 - first_index;
    bins_[bin].second.Resize(size);
    bins_[bin].second.CopyFromVec(this_bin.Range(first_index, size));
  }
  if (debug_) {
    for (size_t i = 0; i < bins_.size(); i++)
      KALDI_LOG << "bin " << i << ", offset = " << bins_[i].first << ", vec = " << bins_[i].second;
  }
}

void MelBanks::Compute(const VectorBase<BaseFloat> &power_spectrum,
                       VectorBase<BaseFloat> *mel_energies_out) const {
  KALDI_ASSERT(mel_energies_out->Dim() == NumBins());
  const BaseFloat *spectrum = power_spectrum.Data();
  BaseFloat *out = mel_energies_out->Data();
  ComputeGroup<1>(power_spectrum.Dim(), &spectrum, &out);
}

void MelBanks::Compute(const MatrixBase<BaseFloat> &power_spectra,
                       MatrixBase<BaseFloat> *mel_energies_out) const {
  KALDI_ASSERT(mel_energies_out->NumRows() == power_spectra.NumRows() &&
               mel_energies_out->NumCols() == NumBins());
  const int32 kGroup = 4;
  int32 num_rows = power_spectra.NumRows(), r = 0;
  // Ten rows run as groups 0-3 and 4-7, then rows 8 and 9 singly.
  for (; r + kGroup <= num_rows; r += kGroup) {
    const BaseFloat *spectra[kGroup];
    BaseFloat *outs[kGroup];
    for (int32 g = 0; g < kGroup; g++) {
      spectra[g] = power_spectra.RowData(r + g);
      outs[g] = mel_energies_out->RowData(r + g);
    }
    ComputeGroup<kGroup>(power_spectra.NumCols(), spectra, outs);
  }
  for (; r < num_rows; r++) {
    SubVector<BaseFloat> out(*mel_energies_out, r);
    Compute(power_spectra.Row(r), &out);
  }
}

template <int32 kGroup>
void MelBanks::ComputeGroup(int32 spectrum_dim, const BaseFloat *const *spectra,
                            BaseFloat *const *outs) const {
  for (size_t i = 0; i < bins_.size(); i++) {
    int32 offset = bins_[i].first;
    const Vector<BaseFloat> &v = bins_[i].second;
    KALDI_ASSERT(offset + v.Dim() <= spectrum_dim);
    // Each product rounded to single precision, summed in order in double:
    // this is how the BLAS dot product rounds vectors as short as the bins.
    // The spectra of a group have independent sums that overlap in time.
    const BaseFloat *weights = v.Data();
    double sums[kGroup] = {};
    for (int32 k = 0; k < v.Dim(); k++)
      for (int32 g = 0; g < kGroup; g++) sums[g] += weights[k] * spectra[g][offset + k];
    for (int32 g = 0; g < kGroup; g++) outs[g][i] = static_cast<BaseFloat>(sums[g]);
  }
}

// Row 0 is constant and needs the factor sqrt(1/N) for unit length, while the cosine rows need
// sqrt(2/N). With N = 4, row 0 is 0.5 throughout and row 1 starts at 0.7071 * cos(pi/8), about
// 0.653.
void ComputeDctMatrix(Matrix<BaseFloat> *M) {
  int32 K = M->NumRows(), N = M->NumCols();
  KALDI_ASSERT(K > 0 && N > 0);
  BaseFloat normalizer = std::sqrt(1.0 / static_cast<BaseFloat>(N));
  for (int32 j = 0; j < N; j++) (*M)(0, j) = normalizer;
  normalizer = std::sqrt(2.0 / static_cast<BaseFloat>(N));
  for (int32 k = 1; k < K; k++)
    for (int32 n = 0; n < N; n++)
      (*M)(k, n) = normalizer * std::cos(static_cast<double>(M_PI) / N * (n + 0.5) * k);
}

// Q is a divisor and must not be zero. With Q = 22, coefficient 0 gets 1 and coefficient 11 gets
// the peak, 1 + 11 = 12.
void ComputeLifterCoeffs(BaseFloat Q, VectorBase<BaseFloat> *coeffs) {
  for (int32 i = 0; i < coeffs->Dim(); i++) (*coeffs)(i) = 1.0 + 0.5 * Q * sin(M_PI * i / Q);
}

}  // namespace kaldi
