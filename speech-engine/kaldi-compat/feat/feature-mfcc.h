// Mel-frequency cepstral coefficients of one prepared frame.
#ifndef KALDI_FEAT_FEATURE_MFCC_H_
#define KALDI_FEAT_FEATURE_MFCC_H_

#include <memory>

#include "base/kaldi-common.h"
#include "feat/feature-window.h"
#include "feat/mel-computations.h"
#include "feat/srfft.h"
#include "matrix/matrix-lib.h"

namespace kaldi {

struct MfccOptions {
  FrameExtractionOptions frame_opts;
  MelBanksOptions mel_opts;
  int32 num_ceps;             // coefficients per frame, C0 included
  bool use_energy;            // replace C0 by the log energy
  BaseFloat energy_floor;     // floor of that energy (absolute, not log); 0 = none
  bool raw_energy;            // energy before pre-emphasis and windowing
  BaseFloat cepstral_lifter;  // 0 = no liftering
  bool htk_compat;            // energy or C0 last, C0 scaled by sqrt(2)

  MfccOptions()
      : mel_opts(23),
        num_ceps(13),
        use_energy(true),
        energy_floor(0.0),
        raw_energy(true),
        cepstral_lifter(22.0),
        htk_compat(false) {}
};

class MfccComputer {
 public:
  typedef MfccOptions Options;

  // Raises an error when num_ceps exceeds the number of mel bins, for bad
  // mel frequencies, and for an FFT length that is not a power of two.
  explicit MfccComputer(const MfccOptions &opts);
  MfccComputer(const MfccComputer &other);
  MfccComputer &operator=(const MfccComputer &) = delete;

  const FrameExtractionOptions &GetFrameOptions() const { return opts_.frame_opts; }
  int32 Dim() const { return opts_.num_ceps; }
  bool NeedRawLogEnergy() const { return opts_.use_energy && opts_.raw_energy; }

  // signal_frame: a frame prepared by ExtractWindow (PaddedWindowSize()
  // values); it is overwritten. signal_raw_log_energy is used only when
  // NeedRawLogEnergy(). vtln_warp must be 1.0.
  void Compute(BaseFloat signal_raw_log_energy, BaseFloat vtln_warp,
               VectorBase<BaseFloat> *signal_frame, VectorBase<BaseFloat> *feature);

  // Compute for each row of signal_frames (overwritten), with the row's
  // entry of signal_raw_log_energies, into the same row of features. The
  // results are identical to Compute row by row; the FFTs of several rows
  // run side by side.
  void ComputeFrames(const VectorBase<BaseFloat> &signal_raw_log_energies, BaseFloat vtln_warp,
                     MatrixBase<BaseFloat> *signal_frames, MatrixBase<BaseFloat> *features);

 private:
  // The log energy that replaces C0 (when use_energy), from the raw one or
  // from the prepared frame.
  BaseFloat LogEnergyOf(BaseFloat signal_raw_log_energy,
                        const VectorBase<BaseFloat> &signal_frame) const;
  // The feature from the mel energies, which are overwritten by their logs.
  void FeatureFromMelEnergies(BaseFloat log_energy, VectorBase<BaseFloat> *mel_energies,
                              VectorBase<BaseFloat> *feature) const;

  MfccOptions opts_;
  Vector<BaseFloat> lifter_coeffs_;
  Matrix<BaseFloat> dct_matrix_;  // num_ceps x num_bins
  BaseFloat log_energy_floor_;
  MelBanks mel_banks_;
  std::unique_ptr<SplitRadixRealFft<BaseFloat> > srfft_;
  Vector<BaseFloat> mel_energies_;  // scratch
};

}  // namespace kaldi

#endif  // KALDI_FEAT_FEATURE_MFCC_H_
