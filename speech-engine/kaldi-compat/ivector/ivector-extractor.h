// The i-vector extractor's model: per Gaussian i a projection M_i (feature
// dim x i-vector dim) and an inverse covariance, the UBM weights, and the
// prior offset of the first i-vector dimension; plus the quantities derived
// after reading that online estimation uses (the linear term's
// Sigma_i^-1 M_i is not held: it is applied as Sigma_i^-1, then M_i).
#ifndef KALDI_IVECTOR_IVECTOR_EXTRACTOR_H_
#define KALDI_IVECTOR_IVECTOR_EXTRACTOR_H_

#include <istream>
#include <ostream>
#include <vector>

#include "base/kaldi-common.h"
#include "matrix/matrix-lib.h"

namespace kaldi {

class OnlineIvectorEstimationStats;

class IvectorExtractor {
 public:
  friend class OnlineIvectorEstimationStats;

  IvectorExtractor() : prior_offset_(0.0) {}

  // Number of Gaussians.
  int32 NumGauss() const { return static_cast<int32>(M_.size()); }
  int32 FeatDim() const { return M_.empty() ? 0 : M_[0].NumRows(); }
  int32 IvectorDim() const { return M_.empty() ? 0 : M_[0].NumCols(); }
  // True when the weights depend on the i-vector (w has rows).
  bool IvectorDependentWeights() const { return w_.NumRows() != 0; }
  // The prior mean of the first i-vector dimension.
  double PriorOffset() const { return prior_offset_; }

  const Vector<double> &WVec() const { return w_vec_; }
  const Matrix<double> &M(int32 i) const { return M_[i]; }
  const SpMatrix<double> &SigmaInv(int32 i) const { return Sigma_inv_[i]; }
  // Derived: -0.5 (log det Sigma_i + D log 2 pi).
  const Vector<double> &Gconsts() const { return gconst_; }
  // Derived: row i is M_i^T Sigma_i^-1 M_i in packed order, computed in
  // double and held in float (the largest table; the statistics it is
  // added to stay double).
  const Matrix<float> &U() const { return U_; }

  // Sets the model; the derived quantities are recomputed.
  void SetParameters(const Vector<double> &w_vec, const std::vector<Matrix<double> > &M,
                     const std::vector<SpMatrix<double> > &sigma_inv, double prior_offset);

  // Reads "<IvectorExtractor>" and computes the derived quantities; raises
  // an error if the members' sizes disagree.
  void Read(std::istream &is, bool binary);
  void Write(std::ostream &os, bool binary) const;

 private:
  void CheckDimensions() const;
  void ComputeDerivedVars();

  Matrix<double> w_;  // i-vector-dependent weight projection; empty if unused
  Vector<double> w_vec_;
  std::vector<Matrix<double> > M_;
  std::vector<SpMatrix<double> > Sigma_inv_;
  double prior_offset_;

  Vector<double> gconst_;
  Matrix<float> U_;
};

}  // namespace kaldi

#endif  // KALDI_IVECTOR_IVECTOR_EXTRACTOR_H_
