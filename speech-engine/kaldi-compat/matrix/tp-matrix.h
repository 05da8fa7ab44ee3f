// Lower-triangular matrices in packed storage.
#ifndef KALDI_MATRIX_TP_MATRIX_H_
#define KALDI_MATRIX_TP_MATRIX_H_

#include "matrix/kaldi-matrix.h"
#include "matrix/packed-matrix.h"

namespace kaldi {

template <typename Real>
class TpMatrix : public PackedMatrix<Real> {
 public:
  TpMatrix() : PackedMatrix<Real>() {}
  explicit TpMatrix(MatrixIndexT r, MatrixResizeType resize_type = kSetZero)
      : PackedMatrix<Real>(r, resize_type) {}
  TpMatrix(const TpMatrix<Real> &orig) : PackedMatrix<Real>(orig) {}
  template <typename OtherReal>
  explicit TpMatrix(const TpMatrix<OtherReal> &orig) : PackedMatrix<Real>(orig) {}

  // Zero above the diagonal.
  Real operator()(MatrixIndexT r, MatrixIndexT c) const {
    if (c > r) return 0;
    return PackedMatrix<Real>::operator()(r, c);
  }
  Real &operator()(MatrixIndexT r, MatrixIndexT c) {
    KALDI_ASSERT(c <= r && "TpMatrix: element above the diagonal is not writable");
    return PackedMatrix<Real>::operator()(r, c);
  }

  // this = L with L L^T = orig; raises an error if orig is not positive
  // definite.
  void Cholesky(const SpMatrix<Real> &orig);
  // In-place inverse; raises an error if singular.
  void Invert();
  // The lower triangle of op(M).
  void CopyFromMat(const MatrixBase<Real> &M, MatrixTransposeType trans = kNoTrans);
  template <typename OtherReal>
  void CopyFromTp(const TpMatrix<OtherReal> &other) {
    PackedMatrix<Real>::CopyFromPacked(other);
  }

  TpMatrix<Real> &operator=(const TpMatrix<Real> &other) {
    PackedMatrix<Real>::operator=(other);
    return *this;
  }
};

}  // namespace kaldi

#endif  // KALDI_MATRIX_TP_MATRIX_H_
