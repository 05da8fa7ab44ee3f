// Triangular mel-scale filter banks over a power spectrum, and the DCT and
// lifter constants of cepstral features.
#ifndef KALDI_FEAT_MEL_COMPUTATIONS_H_
#define KALDI_FEAT_MEL_COMPUTATIONS_H_

#include <cmath>
#include <utility>
#include <vector>

#include "base/kaldi-common.h"
#include "feat/feature-window.h"
#include "matrix/matrix-lib.h"

namespace kaldi {

struct MelBanksOptions {
  int32 num_bins;       // triangular bins, at least 3
  BaseFloat low_freq;   // Hz
  BaseFloat high_freq;  // Hz; <= 0 means an offset below the Nyquist frequency
  BaseFloat vtln_low;   // not read: the bins are never warped
  BaseFloat vtln_high;  // not read: the bins are never warped
  bool debug_mel;       // log the bins when they are built

  explicit MelBanksOptions(int32 num_bins = 25)
      : num_bins(num_bins),
        low_freq(20),
        high_freq(0),
        vtln_low(100),
        vtln_high(-500),
        debug_mel(false) {}
};

class MelBanks {
 public:
  static inline BaseFloat InverseMelScale(BaseFloat mel_freq) {
    return 700.0f * (expf(mel_freq / 1127.0f) - 1.0f);
  }
  static inline BaseFloat MelScale(BaseFloat freq) { return 1127.0f * logf(1.0f + freq / 700.0f); }

  // Builds the bins for the frame options' sample rate and FFT length.
  // Raises an error for bad frequencies; vtln_warp_factor must be 1.0 (the
  // online features never warp).
  MelBanks(const MelBanksOptions &opts, const FrameExtractionOptions &frame_opts,
           BaseFloat vtln_warp_factor);

  // mel_energies_out[b] = sum over the bin's FFT bins of weight * power.
  // power_spectrum has PaddedWindowSize()/2 + 1 entries.
  void Compute(const VectorBase<BaseFloat> &fft_energies,
               VectorBase<BaseFloat> *mel_energies_out) const;
  // The same for each row of power_spectra into the row of
  // mel_energies_out (num_bins columns); identical to Compute row by row.
  void Compute(const MatrixBase<BaseFloat> &power_spectra,
               MatrixBase<BaseFloat> *mel_energies_out) const;

  int32 NumBins() const { return static_cast<int32>(bins_.size()); }
  const Vector<BaseFloat> &GetCenterFreqs() const { return center_freqs_; }
  // Per bin: the first FFT bin it covers and its weights from there.
  const std::vector<std::pair<int32, Vector<BaseFloat> > > &GetBins() const { return bins_; }

 private:
  // Compute for kGroup spectra of spectrum_dim entries into outs.
  template <int32 kGroup>
  void ComputeGroup(int32 spectrum_dim, const BaseFloat *const *spectra,
                    BaseFloat *const *outs) const;

  Vector<BaseFloat> center_freqs_;
  std::vector<std::pair<int32, Vector<BaseFloat> > > bins_;
  bool debug_;
};

// Fills M (num_ceps x num_bins) with the first rows of the orthonormal DCT-II
// matrix of size num_bins.
void ComputeDctMatrix(Matrix<BaseFloat> *M);

// coeffs[i] = 1 + Q/2 sin(pi i / Q), for the coefficients' dimension.
void ComputeLifterCoeffs(BaseFloat Q, VectorBase<BaseFloat> *coeffs);

}  // namespace kaldi

#endif  // KALDI_FEAT_MEL_COMPUTATIONS_H_
