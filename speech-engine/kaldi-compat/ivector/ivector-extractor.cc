/*
 * Holds the parameters of an i-vector extractor, checks that their sizes agree and precomputes
 * per-Gaussian terms from them. Parameters arrive either through SetParameters or from a stream
 * through Read; both fill the fields, then run CheckDimensions and ComputeDerivedVars in that
 * order, since the derived terms rely on matching sizes. Write emits the tokens in the order Read
 * expects and leaves out the derived terms, which are computed again on reading.
 */
#include "ivector/ivector-extractor.h"

#include <limits>

namespace kaldi {

// Empties the weight projection w_, so the model keeps only the fixed weights of w_vec;
// CheckDimensions accepts that.
void IvectorExtractor::SetParameters(const Vector<double> &w_vec,
                                     const std::vector<Matrix<double> > &M,
                                     const std::vector<SpMatrix<double> > &sigma_inv,
                                     double prior_offset) {
  w_.Resize(0, 0);
  w_vec_ = w_vec;
  M_ = M;
  Sigma_inv_ = sigma_inv;
  prior_offset_ = prior_offset;
  CheckDimensions();
  ComputeDerivedVars();
}

// Raises an error on the first mismatch. The size limit lets an i-vector dimension of 46340 pass
// (46340 * 46341 = 2147441940) and refuses 46341.
void IvectorExtractor::CheckDimensions() const {
  if (M_.empty()) KALDI_ERR << "IvectorExtractor has no Gaussians";
  int32 feat_dim = FeatDim(), ivector_dim = IvectorDim();
  if (Sigma_inv_.size() != M_.size())
    KALDI_ERR << "IvectorExtractor: " << M_.size() << " projections but " << Sigma_inv_.size()
              << " inverse covariances";
  // The derived quadratic terms take ivector_dim * (ivector_dim + 1) / 2
  // values a Gaussian, computed in int32.
  if (static_cast<int64>(ivector_dim) * (ivector_dim + 1) > std::numeric_limits<int32>::max())
    KALDI_ERR << "IvectorExtractor: i-vector dimension " << ivector_dim << " is too large";
  if (w_vec_.Dim() != NumGauss())
    KALDI_ERR << "IvectorExtractor: " << w_vec_.Dim() << " weights for " << NumGauss()
              << " Gaussians";
  // A projection with no rows means that none is used.
  if (w_.NumRows() != 0 && (w_.NumRows() != NumGauss() || w_.NumCols() != ivector_dim))
    KALDI_ERR << "IvectorExtractor: weight projection is " << w_.NumRows() << " x " << w_.NumCols()
              << ", expected " << NumGauss() << " x " << ivector_dim;
  // These shapes are what the product of transposed M, inverse covariance and M needs.
  for (int32 i = 0; i < NumGauss(); i++) {
    if (M_[i].NumRows() != feat_dim || M_[i].NumCols() != ivector_dim ||
        Sigma_inv_[i].NumRows() != feat_dim)
      KALDI_ERR << "IvectorExtractor: Gaussian " << i << " has projection " << M_[i].NumRows()
                << " x " << M_[i].NumCols() << " and inverse covariance of size "
                << Sigma_inv_[i].NumRows() << ", expected " << feat_dim << " x " << ivector_dim
                << " and " << feat_dim;
  }
}

void IvectorExtractor::ComputeDerivedVars() {
  KALDI_LOG << "Computing derived variables for iVector extractor";
  int32 num_gauss = NumGauss(), feat_dim = FeatDim(), ivector_dim = IvectorDim();
  gconst_.Resize(num_gauss);
  for (int32 i = 0; i < num_gauss; i++) {
    // The log-determinant of a covariance is minus that of its inverse, so nothing has to be
    // inverted.
    double var_logdet = -Sigma_inv_[i].LogPosDefDet();
    // The part of the Gaussian log-density that does not depend on the features; the mixture
    // weight is not included.
    gconst_(i) = -0.5 * (var_logdet + feat_dim * M_LOG_2PI);
  }
  // One row a Gaussian, holding a symmetric matrix as its packed triangle: dimension 100 takes
  // 5050 columns.
  U_.Resize(num_gauss, ivector_dim * (ivector_dim + 1) / 2);
  for (int32 i = 0; i < num_gauss; i++) {
    SpMatrix<double> temp_U(ivector_dim);
    temp_U.AddMat2Sp(1.0, M_[i], kTrans, Sigma_inv_[i], 0.0);
    // A view of temp_U's own storage, so it must be copied out before temp_U goes away at the end
    // of the iteration.
    SubVector<double> temp_U_vec(temp_U.Data(), ivector_dim * (ivector_dim + 1) / 2);
    U_.Row(i).CopyFromVec(temp_U_vec);
  }
  KALDI_LOG << "Done.";
}

void IvectorExtractor::Read(std::istream &is, bool binary) {
  ExpectToken(is, binary, "<IvectorExtractor>");
  ExpectToken(is, binary, "<w>");
  w_.Read(is, binary);
  ExpectToken(is, binary, "<w_vec>");
  w_vec_.Read(is, binary);
  ExpectToken(is, binary, "<M>");
  int32 size;
  // The count is stored once, before the projections, and also governs how many inverse
  // covariances are read.
  ReadBasicType(is, binary, &size);
  if (size <= 0) KALDI_ERR << "IvectorExtractor::Read, invalid number of Gaussians " << size;
  // Without clearing, a second Read into the same object would append to the old Gaussians.
  M_.clear();
  Sigma_inv_.clear();
  // Grown one element at a time so that a corrupt count fails on the data.
  for (int32 i = 0; i < size; i++) {
    M_.emplace_back();
    M_.back().Read(is, binary);
  }
  ExpectToken(is, binary, "<SigmaInv>");
  for (int32 i = 0; i < size; i++) {
    Sigma_inv_.emplace_back();
    Sigma_inv_.back().Read(is, binary);
  }
  ExpectToken(is, binary, "<IvectorOffset>");
  ReadBasicType(is, binary, &prior_offset_);
  ExpectToken(is, binary, "</IvectorExtractor>");
  CheckDimensions();
  ComputeDerivedVars();
}

void IvectorExtractor::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, "<IvectorExtractor>");
  WriteToken(os, binary, "<w>");
  w_.Write(os, binary);
  WriteToken(os, binary, "<w_vec>");
  w_vec_.Write(os, binary);
  WriteToken(os, binary, "<M>");
  // An int32, the type Read takes the count back into.
  int32 size = NumGauss();
  WriteBasicType(os, binary, size);
  for (int32 i = 0; i < size; i++) M_[i].Write(os, binary);
  WriteToken(os, binary, "<SigmaInv>");
  for (int32 i = 0; i < size; i++) Sigma_inv_[i].Write(os, binary);
  WriteToken(os, binary, "<IvectorOffset>");
  WriteBasicType(os, binary, prior_offset_);
  WriteToken(os, binary, "</IvectorExtractor>");
}

}  // namespace kaldi
