// Gaussian mixture with diagonal covariances, stored as weights, means
// times inverse variances and inverse variances, with the per-component
// log normalizers (gconsts) derived from them.
#ifndef KALDI_GMM_DIAG_GMM_H_
#define KALDI_GMM_DIAG_GMM_H_

#include <istream>
#include <ostream>
#include <vector>

#include "base/kaldi-common.h"
#include "matrix/matrix-lib.h"

namespace kaldi {

class DiagGmm {
 public:
  DiagGmm() : valid_gconsts_(false) {}
  DiagGmm(int32 nmix, int32 dim) : valid_gconsts_(false) { Resize(nmix, dim); }

  // Sets the sizes; the parameters are left zero.
  void Resize(int32 nmix, int32 dim);

  int32 NumGauss() const { return weights_.Dim(); }
  int32 Dim() const { return means_invvars_.NumCols(); }

  const Vector<BaseFloat> &gconsts() const {
    KALDI_ASSERT(valid_gconsts_);
    return gconsts_;
  }
  const Vector<BaseFloat> &weights() const { return weights_; }
  const Matrix<BaseFloat> &means_invvars() const { return means_invvars_; }
  const Matrix<BaseFloat> &inv_vars() const { return inv_vars_; }

  // Sets the parameters from weights, means and variances (one row per
  // component) and recomputes the gconsts.
  void SetParameters(const VectorBase<BaseFloat> &weights, const MatrixBase<BaseFloat> &means,
                     const MatrixBase<BaseFloat> &vars);

  // Recomputes the gconsts; returns the number of components whose gconst
  // was infinite (stored as -inf). Raises an error on NaN.
  int32 ComputeGconsts();

  // Log-likelihood of each component for one frame.
  void LogLikelihoods(const VectorBase<BaseFloat> &data, Vector<BaseFloat> *loglikes) const;
  // Log-likelihood of each component for each row of data.
  void LogLikelihoods(const MatrixBase<BaseFloat> &data, Matrix<BaseFloat> *loglikes) const;
  // Log-likelihood of the mixture for one frame.
  BaseFloat LogLikelihood(const VectorBase<BaseFloat> &data) const;

  // Reads the "<DiagGMM>" object (gconsts optional) and recomputes the
  // gconsts. Raises an error for parameters of inconsistent sizes or a
  // negative weight.
  void Read(std::istream &in, bool binary);
  void Write(std::ostream &out, bool binary) const;

 private:
  // Raises an error unless the weights, means and variances just read agree
  // in size and every weight is >= 0.
  void CheckReadParameters() const;

  Vector<BaseFloat> gconsts_;
  bool valid_gconsts_;
  Vector<BaseFloat> weights_;
  Matrix<BaseFloat> inv_vars_;
  Matrix<BaseFloat> means_invvars_;
};

}  // namespace kaldi

#endif  // KALDI_GMM_DIAG_GMM_H_
