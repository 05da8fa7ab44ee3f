/*
 * Factors, inverts and fills lower-triangular packed matrices. SpMatrix uses the Cholesky factor
 * for LogPosDefDet and IsPosDef, and Invert takes a triangle whose diagonal has no zero.
 */
#include "matrix/tp-matrix.h"

#include <cmath>
#include <vector>

#include "matrix/sp-matrix.h"

namespace kaldi {

template <typename Real>
void TpMatrix<Real>::Cholesky(const SpMatrix<Real> &orig) {
  KALDI_ASSERT(orig.NumRows() == this->NumRows());
  MatrixIndexT n = this->NumRows();
  this->SetZero();
  Real *data = this->data_, *jdata = data;
  const Real *orig_jdata = orig.Data();
  // j is incremented before the pointers move, so they land on the packed row starts 0, 1, 3, 6.
  for (MatrixIndexT j = 0; j < n; j++, jdata += j, orig_jdata += j) {
    Real *kdata = data;
    Real d(0.0);
    for (MatrixIndexT k = 0; k < j; k++, kdata += k) {
      Real s = 0.0;
      for (MatrixIndexT i = 0; i < k; i++) s += kdata[i] * jdata[i];
      jdata[k] = s = (orig_jdata[k] - s) / kdata[k];
      d = d + s * s;
    }
    d = orig_jdata[j] - d;
    // A zero pivot is accepted, while a negative or NaN one fails. For rows (4, 2) and (2, 5) the
    // factor has rows (2) and (1, 2).
    if (d >= 0.0) {
      jdata[j] = std::sqrt(d);
    } else {
      KALDI_ERR << "Cholesky decomposition failed. Maybe matrix is not positive definite.";
    }
  }
}

template <typename Real>
void TpMatrix<Real>::Invert() {
  // Forward substitution, column by column, in double precision.
  MatrixIndexT n = this->NumRows();
  // Results stay in this buffer until the last column is done, so a singular matrix raises the
  // error with its elements unchanged.
  std::vector<double> inv(static_cast<size_t>(n) * n, 0.0);
  for (MatrixIndexT c = 0; c < n; c++) {
    for (MatrixIndexT r = c; r < n; r++) {
      double s = (r == c ? 1.0 : 0.0);
      // For rows (2) and (1, 2), element (1, 0) of the inverse becomes (0 - 1 * 0.5) / 2 = -0.25.
      for (MatrixIndexT k = c; k < r; k++) s -= (*this)(r, k) * inv[k * n + c];
      double diag = (*this)(r, r);
      if (diag == 0.0) KALDI_ERR << "Cannot invert: triangular matrix is singular";
      inv[r * n + c] = s / diag;
    }
  }
  for (MatrixIndexT r = 0; r < n; r++)
    for (MatrixIndexT c = 0; c <= r; c++) (*this)(r, c) = static_cast<Real>(inv[r * n + c]);
}

template <typename Real>
void TpMatrix<Real>::CopyFromMat(const MatrixBase<Real> &M, MatrixTransposeType trans) {
  MatrixIndexT n = this->NumRows();
  KALDI_ASSERT(M.NumRows() == n && M.NumCols() == n);
  for (MatrixIndexT r = 0; r < n; r++)
    for (MatrixIndexT c = 0; c <= r; c++) (*this)(r, c) = (trans == kNoTrans ? M(r, c) : M(c, r));
}

template class TpMatrix<float>;
template class TpMatrix<double>;

}  // namespace kaldi
