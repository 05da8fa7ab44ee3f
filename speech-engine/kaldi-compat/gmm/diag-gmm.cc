/*
 * Keeps a diagonal Gaussian mixture in the form that makes scoring cheap: means already multiplied
 * by inverse variances, plus one constant per component holding all that does not depend on the
 * frame. Every route that changes the parameters ends in ComputeGconsts or clears valid_gconsts_,
 * and scoring and writing refuse to run while that flag is false. A frame is then scored by adding
 * two matrix products to the constants. Parameters from a stream pass a size and weight check
 * before the constants are derived from them.
 */
#include "gmm/diag-gmm.h"

#include <cmath>
#include <limits>
#include <string>

namespace kaldi {

// Storage is reallocated only where a size differs, so a call with unchanged sizes keeps the old
// parameter values and merely invalidates the gconsts.
void DiagGmm::Resize(int32 nmix, int32 dim) {
  KALDI_ASSERT(nmix > 0 && dim > 0);
  if (gconsts_.Dim() != nmix) gconsts_.Resize(nmix);
  if (weights_.Dim() != nmix) weights_.Resize(nmix);
  if (inv_vars_.NumRows() != nmix || inv_vars_.NumCols() != dim) {
    inv_vars_.Resize(nmix, dim);
    // ComputeGconsts divides by the inverse variances and takes their logarithm, so new ones start
    // at 1 rather than 0.
    inv_vars_.Set(1.0);
  }
  if (means_invvars_.NumRows() != nmix || means_invvars_.NumCols() != dim)
    means_invvars_.Resize(nmix, dim);
  valid_gconsts_ = false;
}

void DiagGmm::SetParameters(const VectorBase<BaseFloat> &weights,
                            const MatrixBase<BaseFloat> &means, const MatrixBase<BaseFloat> &vars) {
  KALDI_ASSERT(weights.Dim() == means.NumRows() && SameDim(means, vars));
  Resize(weights.Dim(), means.NumCols());
  weights_.CopyFromVec(weights);
  inv_vars_.CopyFromMat(vars);
  // The inversion has to come before the means are multiplied, because that product uses inv_vars_
  // as the inverse variances. A mean of 3 with variance 2 is stored as 0.5 and 1.5.
  inv_vars_.InvertElements();
  means_invvars_.CopyFromMat(means);
  means_invvars_.MulElements(inv_vars_);
  ComputeGconsts();
}

int32 DiagGmm::ComputeGconsts() {
  int32 num_mix = NumGauss();
  int32 dim = Dim();
  BaseFloat offset = -0.5 * M_LOG_2PI * dim;
  int32 num_bad = 0;
  if (num_mix != gconsts_.Dim()) gconsts_.Resize(num_mix);
  for (int32 mix = 0; mix < num_mix; mix++) {
    KALDI_ASSERT(weights_(mix) >= 0);
    // A weight of 0 gives a logarithm of minus infinity, which the test for infinity below counts
    // in the return value.
    BaseFloat gc = Log(weights_(mix)) + offset;
    for (int32 d = 0; d < dim; d++) {
      // Accumulated in double, left to right, then rounded to float.
      double mi = means_invvars_(mix, d), iv = inv_vars_(mix, d);
      // With m the stored mean times inverse variance, m * m / iv equals mean squared times iv.
      // For weight 1, one dimension, mean 1 and variance 1 the result is -0.919 + 0 - 0.5 =
      // -1.419.
      gc = gc + 0.5 * Log(inv_vars_(mix, d)) - 0.5 * mi * mi / iv;
    }
    if (KALDI_ISNAN(gc)) {
      KALDI_ERR << "At component " << mix << ", not a number in gconst computation";
    }
    if (KALDI_ISINF(gc)) {
      num_bad++;
      // An infinite gconst means the component can never be chosen.
      if (gc > 0) gc = -gc;
    }
    gconsts_(mix) = gc;
  }
  valid_gconsts_ = true;
  return num_bad;
}

// Expands the square in the Gaussian exponent: gconst + x * (mean * iv) - 0.5 * x * x * iv. With
// the gconst of -1.419 for mean 1 and variance 1, x = 1 gives -1.419 + 1 - 0.5 = -0.919, the peak
// of the density.
void DiagGmm::LogLikelihoods(const VectorBase<BaseFloat> &data, Vector<BaseFloat> *loglikes) const {
  KALDI_ASSERT(valid_gconsts_ && data.Dim() == Dim());
  loglikes->Resize(gconsts_.Dim(), kUndefined);
  loglikes->CopyFromVec(gconsts_);
  Vector<BaseFloat> data_sq(data);
  data_sq.ApplyPow(2.0);
  loglikes->AddMatVec(1.0, means_invvars_, kNoTrans, data, 1.0);
  loglikes->AddMatVec(-0.5, inv_vars_, kNoTrans, data_sq, 1.0);
}

void DiagGmm::LogLikelihoods(const MatrixBase<BaseFloat> &data, Matrix<BaseFloat> *loglikes) const {
  KALDI_ASSERT(valid_gconsts_ && data.NumCols() == Dim());
  loglikes->Resize(data.NumRows(), gconsts_.Dim(), kUndefined);
  // Each row starts as a copy of the gconsts, as the resize left the contents undefined and both
  // products below add to what is there.
  loglikes->CopyRowsFromVec(gconsts_);
  Matrix<BaseFloat> data_sq(data);
  data_sq.ApplyPow(2.0);
  loglikes->AddMatMat(1.0, data, kNoTrans, means_invvars_, kTrans, 1.0);
  loglikes->AddMatMat(-0.5, data_sq, kNoTrans, inv_vars_, kTrans, 1.0);
}

BaseFloat DiagGmm::LogLikelihood(const VectorBase<BaseFloat> &data) const {
  Vector<BaseFloat> loglikes;
  LogLikelihoods(data, &loglikes);
  // Summing in the log domain keeps very small likelihoods from underflowing to zero before they
  // are added.
  BaseFloat log_sum = loglikes.LogSumExp();
  if (KALDI_ISNAN(log_sum) || KALDI_ISINF(log_sum))
    KALDI_ERR << "Invalid answer (overflow or invalid variances/features?)";
  return log_sum;
}

void DiagGmm::Read(std::istream &is, bool binary) {
  std::string token;
  ReadToken(is, binary, &token);
  if (token != "<DiagGMMBegin>" && token != "<DiagGMM>")
    KALDI_ERR << "Expected <DiagGMM>, got " << token;
  ReadToken(is, binary, &token);
  if (token == "<GCONSTS>") {
    // These values do not survive the call, since ComputeGconsts at the end overwrites them;
    // reading them only moves the stream on to the weights.
    gconsts_.Read(is, binary);
    ExpectToken(is, binary, "<WEIGHTS>");
  } else if (token != "<WEIGHTS>") {
    KALDI_ERR << "DiagGmm::Read, expected <WEIGHTS> or <GCONSTS>, got " << token;
  }
  weights_.Read(is, binary);
  ExpectToken(is, binary, "<MEANS_INVVARS>");
  means_invvars_.Read(is, binary);
  ExpectToken(is, binary, "<INV_VARS>");
  inv_vars_.Read(is, binary);
  ReadToken(is, binary, &token);
  if (token != "<DiagGMMEnd>" && token != "</DiagGMM>")
    KALDI_ERR << "Expected </DiagGMM>, got " << token;
  // The check must precede ComputeGconsts, which indexes both matrices by the number of weights
  // and asserts on a negative weight instead of raising an error.
  CheckReadParameters();
  ComputeGconsts();
}

void DiagGmm::CheckReadParameters() const {
  const int32 num_gauss = weights_.Dim();
  if (means_invvars_.NumRows() != num_gauss || inv_vars_.NumRows() != num_gauss ||
      inv_vars_.NumCols() != means_invvars_.NumCols())
    KALDI_ERR << "DiagGmm::Read, " << num_gauss << " <WEIGHTS> but <MEANS_INVVARS> of "
              << means_invvars_.NumRows() << " x " << means_invvars_.NumCols()
              << " and <INV_VARS> of " << inv_vars_.NumRows() << " x " << inv_vars_.NumCols();
  for (int32 mix = 0; mix < num_gauss; mix++) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // too.
    if (!(weights_(mix) >= 0))
      KALDI_ERR << "DiagGmm::Read, <WEIGHTS> holds the negative or NaN weight " << weights_(mix)
                << " at component " << mix;
  }
}

void DiagGmm::Write(std::ostream &os, bool binary) const {
  if (!valid_gconsts_) KALDI_ERR << "Must call ComputeGconsts() before writing the model.";
  WriteToken(os, binary, "<DiagGMM>");
  if (!binary) os << "\n";
  WriteToken(os, binary, "<GCONSTS>");
  gconsts_.Write(os, binary);
  WriteToken(os, binary, "<WEIGHTS>");
  weights_.Write(os, binary);
  WriteToken(os, binary, "<MEANS_INVVARS>");
  means_invvars_.Write(os, binary);
  WriteToken(os, binary, "<INV_VARS>");
  inv_vars_.Write(os, binary);
  WriteToken(os, binary, "</DiagGMM>");
  if (!binary) os << "\n";
}

}  // namespace kaldi
