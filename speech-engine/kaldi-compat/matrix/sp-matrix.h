// Symmetric matrices in packed storage.
#ifndef KALDI_MATRIX_SP_MATRIX_H_
#define KALDI_MATRIX_SP_MATRIX_H_

#include <utility>

#include "matrix/kaldi-matrix.h"
#include "matrix/packed-matrix.h"

namespace kaldi {

template <typename Real>
class SpMatrix : public PackedMatrix<Real> {
 public:
  SpMatrix() : PackedMatrix<Real>() {}
  explicit SpMatrix(MatrixIndexT r, MatrixResizeType resize_type = kSetZero)
      : PackedMatrix<Real>(r, resize_type) {}
  SpMatrix(const SpMatrix<Real> &orig) : PackedMatrix<Real>(orig) {}
  template <typename OtherReal>
  explicit SpMatrix(const SpMatrix<OtherReal> &orig) : PackedMatrix<Real>(orig) {}
  explicit SpMatrix(const MatrixBase<Real> &orig, SpCopyType copy_type = kTakeMean)
      : PackedMatrix<Real>(orig.NumRows(), kUndefined) {
    CopyFromMat(orig, copy_type);
  }

  // Either triangle may be addressed.
  inline Real operator()(MatrixIndexT r, MatrixIndexT c) const {
    if (c > r) std::swap(c, r);
    return PackedMatrix<Real>::operator()(r, c);
  }
  inline Real &operator()(MatrixIndexT r, MatrixIndexT c) {
    if (c > r) std::swap(c, r);
    return PackedMatrix<Real>::operator()(r, c);
  }

  SpMatrix<Real> &operator=(const SpMatrix<Real> &other) {
    PackedMatrix<Real>::operator=(other);
    return *this;
  }

  template <typename OtherReal>
  void CopyFromSp(const SpMatrix<OtherReal> &other) {
    PackedMatrix<Real>::CopyFromPacked(other);
  }
  // Copies a square matrix; kTakeMeanAndCheck raises an error if it is not
  // symmetric.
  void CopyFromMat(const MatrixBase<Real> &orig, SpCopyType copy_type = kTakeMean);

  // In-place inverse (computed in double precision). Raises an error if
  // singular and inverse_needed; *logdet and *det_sign receive log|det| and
  // its sign.
  void Invert(Real *logdet = nullptr, Real *det_sign = nullptr, bool inverse_needed = true);
  void InvertDouble(Real *logdet = nullptr, Real *det_sign = nullptr, bool inverse_needed = true) {
    Invert(logdet, det_sign, inverse_needed);
  }
  // log det through a Cholesky factorization; raises an error if the matrix
  // is not positive definite.
  Real LogPosDefDet() const;
  Real LogDet(Real *det_sign = nullptr) const;
  bool IsPosDef() const;

  void AddSp(const Real alpha, const SpMatrix<Real> &Ma) { this->AddPacked(alpha, Ma); }
  // this += alpha * v v^T.
  template <typename OtherReal>
  void AddVec2(const Real alpha, const VectorBase<OtherReal> &v);
  // this += alpha * (v w^T + w v^T).
  void AddVecVec(const Real alpha, const VectorBase<Real> &v, const VectorBase<Real> &w);
  // this = alpha * op(M) op(M)^T + beta * this.
  void AddMat2(const Real alpha, const MatrixBase<Real> &M, MatrixTransposeType transM,
               const Real beta);
  // this = alpha * op(M) A op(M)^T + beta * this.
  void AddMat2Sp(const Real alpha, const MatrixBase<Real> &M, MatrixTransposeType transM,
                 const SpMatrix<Real> &A, const Real beta = 0.0);
  // this = alpha * op(M) diag(v) op(M)^T + beta * this.
  void AddMat2Vec(const Real alpha, const MatrixBase<Real> &M, MatrixTransposeType transM,
                  const VectorBase<Real> &v, const Real beta = 0.0);
  void AddDiagVec(const Real alpha, const VectorBase<Real> &v);
};

// v1^T M v2.
template <typename Real>
Real VecSpVec(const VectorBase<Real> &v1, const SpMatrix<Real> &M, const VectorBase<Real> &v2);
// tr(A B).
template <typename Real>
Real TraceSpSp(const SpMatrix<Real> &A, const SpMatrix<Real> &B);
template <typename Real>
Real TraceSpMat(const SpMatrix<Real> &A, const MatrixBase<Real> &B);

// Options of LinearCgd.
struct LinearCgdOptions {
  int32 max_iters;
  BaseFloat max_error;
  BaseFloat recompute_residual_factor;
  LinearCgdOptions() : max_iters(-1), max_error(0.0), recompute_residual_factor(0.01) {}
};

// Solves A x = b for positive definite A by conjugate gradients, starting
// from the given x. Stops after max_iters (-1: the dimension) iterations or
// once the residual norm is <= max_error. Returns the iterations done.
template <typename Real>
int32 LinearCgd(const LinearCgdOptions &opts, const SpMatrix<Real> &A, const VectorBase<Real> &b,
                VectorBase<Real> *x);

}  // namespace kaldi

#endif  // KALDI_MATRIX_SP_MATRIX_H_
