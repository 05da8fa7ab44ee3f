/*
 * Turns prepared signal frames into cepstral features. A frame is replaced by its power spectrum,
 * summed into mel bins, floored and logged, multiplied by the DCT matrix, and then optionally
 * liftered, given an energy term and reordered. Compute and ComputeFrames share the energy and the
 * mel-to-feature steps, so the single and the batched path differ only in how the FFT and mel
 * stages are fed. Compute also writes the member mel_energies_, so two threads must not call it on
 * one object at once.
 */
#include "feat/feature-mfcc.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kaldi {

namespace {

// Called from the initializer list, so num_ceps is known to fit before the constructor body takes
// that many rows of a num_bins square matrix.
MelBanks CheckedMelBanks(const MfccOptions &opts) {
  if (opts.num_ceps > opts.mel_opts.num_bins)
    KALDI_ERR << "num-ceps cannot be larger than num-mel-bins. It should be smaller or equal. "
              << "You provided num-ceps: " << opts.num_ceps
              << "  and num-mel-bins: " << opts.mel_opts.num_bins;
  return MelBanks(opts.mel_opts, opts.frame_opts, 1.0);
}

}  // namespace

MfccComputer::MfccComputer(const MfccOptions &opts)
    : opts_(opts), log_energy_floor_(0.0), mel_banks_(CheckedMelBanks(opts)) {
  int32 num_bins = opts.mel_opts.num_bins;
  Matrix<BaseFloat> dct_matrix(num_bins, num_bins);
  ComputeDctMatrix(&dct_matrix);
  dct_matrix_.Resize(opts.num_ceps, num_bins);
  // Only the first num_ceps rows are kept: with the default options, 13 of 23.
  dct_matrix_.CopyFromMat(dct_matrix.Range(0, opts.num_ceps, 0, num_bins));
  if (opts.cepstral_lifter != 0.0) {
    lifter_coeffs_.Resize(opts.num_ceps);
    ComputeLifterCoeffs(opts.cepstral_lifter, &lifter_coeffs_);
  }
  // Stored as a log because it is compared with log energies. Without a floor it stays 0.0, which
  // is no usable limit, so FeatureFromMelEnergies tests energy_floor again.
  if (opts.energy_floor > 0.0) log_energy_floor_ = Log(opts.energy_floor);
  int32 padded_window_size = opts.frame_opts.PaddedWindowSize();
  // A power of two shares no bit with its predecessor: 512 & 511 is 0, while 400 & 399 is 384.
  if ((padded_window_size & (padded_window_size - 1)) != 0)
    KALDI_ERR << "The FFT length " << padded_window_size
              << " is not a power of two; set --round-to-power-of-two=true.";
  srfft_.reset(new SplitRadixRealFft<BaseFloat>(padded_window_size));
  mel_energies_.Resize(num_bins);
}

// Written out because srfft_ is a unique_ptr; the copy gets an FFT object of its own.
MfccComputer::MfccComputer(const MfccComputer &other)
    : opts_(other.opts_),
      lifter_coeffs_(other.lifter_coeffs_),
      dct_matrix_(other.dct_matrix_),
      log_energy_floor_(other.log_energy_floor_),
      mel_banks_(other.mel_banks_),
      srfft_(new SplitRadixRealFft<BaseFloat>(*other.srfft_)),
      mel_energies_(other.mel_energies_) {}

void MfccComputer::Compute(BaseFloat signal_raw_log_energy, BaseFloat vtln_warp,
                           VectorBase<BaseFloat> *signal_frame, VectorBase<BaseFloat> *feature) {
  KALDI_ASSERT(signal_frame->Dim() == opts_.frame_opts.PaddedWindowSize() &&
               feature->Dim() == this->Dim());
  if (vtln_warp != 1.0) KALDI_ERR << "VTLN warping is not supported.";
  // Must come before the FFT, which overwrites the frame with its power spectrum.
  BaseFloat log_energy = LogEnergyOf(signal_raw_log_energy, *signal_frame);
  srfft_->ComputePowerFrames(1, signal_frame->Data(), signal_frame->Dim());
  // A real FFT of N samples has N / 2 + 1 distinct bins: 257 for 512.
  mel_banks_.Compute(signal_frame->Range(0, signal_frame->Dim() / 2 + 1), &mel_energies_);
  FeatureFromMelEnergies(log_energy, &mel_energies_, feature);
}

void MfccComputer::ComputeFrames(const VectorBase<BaseFloat> &signal_raw_log_energies,
                                 BaseFloat vtln_warp, MatrixBase<BaseFloat> *signal_frames,
                                 MatrixBase<BaseFloat> *features) {
  int32 num_frames = signal_frames->NumRows();
  KALDI_ASSERT(signal_frames->NumCols() == opts_.frame_opts.PaddedWindowSize() &&
               signal_raw_log_energies.Dim() == num_frames && features->NumRows() == num_frames &&
               features->NumCols() == this->Dim());
  if (vtln_warp != 1.0) KALDI_ERR << "VTLN warping is not supported.";
  Vector<BaseFloat> log_energies(num_frames, kUndefined);
  // All energies are taken first, since the next step overwrites every row.
  for (int32 f = 0; f < num_frames; f++)
    log_energies(f) = LogEnergyOf(signal_raw_log_energies(f), signal_frames->Row(f));
  srfft_->ComputePowerFrames(num_frames, signal_frames->Data(), signal_frames->Stride());
  Matrix<BaseFloat> mel_energies(num_frames, mel_banks_.NumBins(), kUndefined);
  mel_banks_.Compute(
      SubMatrix<BaseFloat>(*signal_frames, 0, num_frames, 0, signal_frames->NumCols() / 2 + 1),
      &mel_energies);
  for (int32 f = 0; f < num_frames; f++) {
    // Both are views of row f, so the result lands directly in features.
    SubVector<BaseFloat> mel(mel_energies, f), feature(*features, f);
    FeatureFromMelEnergies(log_energies(f), &mel, &feature);
  }
}

BaseFloat MfccComputer::LogEnergyOf(BaseFloat signal_raw_log_energy,
                                    const VectorBase<BaseFloat> &signal_frame) const {
  // The floor keeps the log of an all-zero frame finite, at about -15.94.
  if (opts_.use_energy && !opts_.raw_energy)
    return Log(std::max<BaseFloat>(VecVec(signal_frame, signal_frame),
                                   std::numeric_limits<float>::epsilon()));
  return signal_raw_log_energy;
}

void MfccComputer::FeatureFromMelEnergies(BaseFloat log_energy, VectorBase<BaseFloat> *mel_energies,
                                          VectorBase<BaseFloat> *feature) const {
  // An empty mel bin would otherwise give minus infinity and spoil every coefficient through the
  // DCT.
  mel_energies->ApplyFloor(std::numeric_limits<float>::epsilon());
  mel_energies->ApplyLog();
  feature->SetZero();
  feature->AddMatVec(1.0, dct_matrix_, kNoTrans, *mel_energies, 0.0);
  if (opts_.cepstral_lifter != 0.0) feature->MulElements(lifter_coeffs_);
  if (opts_.use_energy) {
    if (opts_.energy_floor > 0.0 && log_energy < log_energy_floor_) log_energy = log_energy_floor_;
    (*feature)(0) = log_energy;
  }
  // Rotates left by one: C0 C1 C2 becomes C1 C2 C0. The first value is saved before the shift
  // overwrites it, and only a real C0 is scaled, not a log energy.
  if (opts_.htk_compat) {
    BaseFloat energy = (*feature)(0);
    for (int32 i = 0; i < opts_.num_ceps - 1; i++) (*feature)(i) = (*feature)(i + 1);
    if (!opts_.use_energy) energy *= M_SQRT2;
    (*feature)(opts_.num_ceps - 1) = energy;
  }
}

}  // namespace kaldi
