/*
 * Arithmetic on symmetric matrices that keep only the lower triangle, row by row, in one packed
 * array. Operations that need general matrix algebra expand into a full Matrix, work there and
 * copy the lower triangle back, while the rank-one updates and TraceSpSp work on the packed
 * elements directly. LogDet goes through Invert and so accepts indefinite matrices, whereas
 * LogPosDefDet and IsPosDef depend on a Cholesky factorization. LinearCgd uses only matrix-vector
 * products until its result is worse than its start, and then falls back on Invert.
 */
#include "matrix/sp-matrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "matrix/cblas-wrappers.h"
#include "matrix/tp-matrix.h"

namespace kaldi {

template <typename Real>
void SpMatrix<Real>::CopyFromMat(const MatrixBase<Real> &M, SpCopyType copy_type) {
  KALDI_ASSERT(this->NumRows() == M.NumRows() && M.NumRows() == M.NumCols());
  MatrixIndexT D = this->NumRows();
  switch (copy_type) {
    case kTakeMeanAndCheck: {
      // Each off-diagonal pair splits into a symmetric part avg and an antisymmetric part diff.
      // For M = [1 2; 4 1], avg is 3 and diff is -1, so good_sum = 1 + 3 + 1 = 5 and bad_sum = 1;
      // as 1 > 0.05, the matrix is rejected.
      Real good_sum = 0.0, bad_sum = 0.0;
      for (MatrixIndexT i = 0; i < D; i++) {
        for (MatrixIndexT j = 0; j < i; j++) {
          Real a = M(i, j), b = M(j, i), avg = 0.5 * (a + b), diff = 0.5 * (a - b);
          (*this)(i, j) = avg;
          good_sum += std::abs(avg);
          bad_sum += std::abs(diff);
        }
        good_sum += std::abs(M(i, i));
        (*this)(i, i) = M(i, i);
      }
      // The test is relative, so scaling M does not change the outcome, and an all-zero matrix
      // passes because 0 > 0 is false. It runs after the copy, so on error this object already
      // holds the averages.
      if (bad_sum > 0.01 * good_sum)
        KALDI_ERR << "SpMatrix::Copy(), source matrix is not symmetric: " << bad_sum << ">"
                  << good_sum;
      break;
    }
    case kTakeMean:
      for (MatrixIndexT i = 0; i < D; i++) {
        for (MatrixIndexT j = 0; j < i; j++) (*this)(i, j) = 0.5 * (M(i, j) + M(j, i));
        (*this)(i, i) = M(i, i);
      }
      break;
    case kTakeLower:
      for (MatrixIndexT i = 0; i < D; i++)
        for (MatrixIndexT j = 0; j <= i; j++) (*this)(i, j) = M(i, j);
      break;
    case kTakeUpper:
      // The loop still walks the packed lower triangle; swapping the indices on M is what selects
      // its upper one.
      for (MatrixIndexT i = 0; i < D; i++)
        for (MatrixIndexT j = 0; j <= i; j++) (*this)(i, j) = M(j, i);
      break;
  }
}

template <typename Real>
void SpMatrix<Real>::Invert(Real *logdet, Real *det_sign, bool need_inverse) {
  // Working in double keeps the rounding of a float matrix down to the final conversion. The
  // contents may start undefined because the copy fills them.
  Matrix<double> full(this->NumRows(), this->NumRows(), kUndefined);
  full.CopyFromSp(*this);
  double log_det_d = 0.0, sign_d = 1.0;
  full.Invert(&log_det_d, &sign_d, need_inverse);
  if (logdet) *logdet = static_cast<Real>(log_det_d);
  if (det_sign) *det_sign = static_cast<Real>(sign_d);
  // Without need_inverse this matrix keeps its original values, which LogDet relies on to skip the
  // copy back.
  if (need_inverse) {
    for (MatrixIndexT i = 0; i < this->NumRows(); i++)
      for (MatrixIndexT j = 0; j <= i; j++) (*this)(i, j) = static_cast<Real>(full(i, j));
  }
}

template <typename Real>
Real SpMatrix<Real>::LogPosDefDet() const {
  TpMatrix<Real> chol(this->NumRows());
  chol.Cholesky(*this);
  // With A = L L^T, det A is the squared product of the diagonal of L, hence the factor 2 below.
  // For A = diag(4, 9) the diagonal of L is 2, 3 and the result is 2 (log 2 + log 3) = log 36.
  double det = 0.0;
  for (MatrixIndexT i = 0; i < this->NumRows(); i++) det += Log(static_cast<double>(chol(i, i)));
  return static_cast<Real>(2.0 * det);
}

template <typename Real>
Real SpMatrix<Real>::LogDet(Real *det_sign) const {
  Real log_det;
  // Invert is not const, so it runs on a copy. The sign is reported only through det_sign; the
  // return value is log|det|.
  SpMatrix<Real> tmp(*this);
  tmp.Invert(&log_det, det_sign, false);
  return log_det;
}

template <typename Real>
bool SpMatrix<Real>::IsPosDef() const {
  MatrixIndexT D = this->NumRows();
  KALDI_ASSERT(D > 0);
  // Cholesky reports a matrix that is not positive definite by raising an error, which is turned
  // into the answer false here. Other exception types pass through.
  try {
    TpMatrix<Real> C(D);
    C.Cholesky(*this);
    for (MatrixIndexT r = 0; r < D; r++)
      if (C(r, r) == 0.0) return false;
    return true;
  } catch (const KaldiFatalError &) {
    return false;
  }
}

template <typename Real>
template <typename OtherReal>
void SpMatrix<Real>::AddVec2(const Real alpha, const VectorBase<OtherReal> &v) {
  KALDI_ASSERT(v.Dim() == this->NumRows());
  Real *data = this->data_;
  const OtherReal *v_data = v.Data();
  MatrixIndexT nr = this->num_rows_;
  // Row i occupies i + 1 consecutive elements, so one running pointer visits the whole triangle in
  // order. With alpha = 1 and v = (1, 2) the three stored elements grow by 1, 2 and 4.
  for (MatrixIndexT i = 0; i < nr; i++) {
    Real scale = alpha * static_cast<Real>(v_data[i]);
    for (MatrixIndexT j = 0; j <= i; j++) *data++ += scale * static_cast<Real>(v_data[j]);
  }
}

template <typename Real>
void SpMatrix<Real>::AddVecVec(const Real alpha, const VectorBase<Real> &v,
                               const VectorBase<Real> &w) {
  KALDI_ASSERT(v.Dim() == this->NumRows() && w.Dim() == this->NumRows());
  // On the diagonal both products coincide, so element (i, i) grows by 2 alpha v(i) w(i).
  for (MatrixIndexT i = 0; i < this->num_rows_; i++)
    for (MatrixIndexT j = 0; j <= i; j++) (*this)(i, j) += alpha * (v(i) * w(j) + v(j) * w(i));
}

template <typename Real>
void SpMatrix<Real>::AddMat2(const Real alpha, const MatrixBase<Real> &M,
                             MatrixTransposeType transM, const Real beta) {
  KALDI_ASSERT((transM == kNoTrans && this->NumRows() == M.NumRows()) ||
               (transM == kTrans && this->NumRows() == M.NumCols()));
  MatrixIndexT n = this->NumRows();
  if (n == 0) return;
  Matrix<Real> full(n, n, kUndefined);
  full.CopyFromSp(*this);
  MatrixIndexT other_dim = (transM == kNoTrans ? M.NumCols() : M.NumRows());
  // An empty inner dimension makes the product zero, which leaves only the beta term.
  if (other_dim == 0) {
    this->Scale(beta);
    return;
  }
  cblas_Xsyrk(transM, n, other_dim, alpha, M.Data(), M.Stride(), beta, full.Data(), full.Stride());
  // Only the lower triangle is read back, so the values above the diagonal of full do not matter
  // after the update.
  for (MatrixIndexT i = 0; i < n; i++)
    for (MatrixIndexT j = 0; j <= i; j++) (*this)(i, j) = full(i, j);
}

template <typename Real>
void SpMatrix<Real>::AddMat2Sp(const Real alpha, const MatrixBase<Real> &M,
                               MatrixTransposeType transM, const SpMatrix<Real> &A,
                               const Real beta) {
  // this = alpha * op(M) A op(M)^T + beta * this, via tmp = op(M) A.
  MatrixIndexT n = this->NumRows();
  KALDI_ASSERT((transM == kNoTrans && M.NumRows() == n && M.NumCols() == A.NumRows()) ||
               (transM == kTrans && M.NumCols() == n && M.NumRows() == A.NumRows()));
  Matrix<Real> tmp(n, A.NumRows());
  tmp.AddMatSp(1.0, M, transM, A, 0.0);
  Matrix<Real> result(n, n);
  result.AddMatMat(alpha, tmp, kNoTrans, M, transM == kNoTrans ? kTrans : kNoTrans, 0.0);
  // The general product does not enforce symmetry, so rounding can make result(i, j) and result(j,
  // i) differ slightly; their mean is stored. A is no longer read at this point, so it may be this
  // same matrix.
  for (MatrixIndexT i = 0; i < n; i++)
    for (MatrixIndexT j = 0; j <= i; j++)
      (*this)(i, j) = beta * (*this)(i, j) + 0.5 * (result(i, j) + result(j, i));
}

template <typename Real>
void SpMatrix<Real>::AddMat2Vec(const Real alpha, const MatrixBase<Real> &M,
                                MatrixTransposeType transM, const VectorBase<Real> &v,
                                const Real beta) {
  // Beta has to be applied once, before the loop, since each AddVec2 below only accumulates.
  this->Scale(beta);
  KALDI_ASSERT((transM == kNoTrans && this->NumCols() == M.NumRows() && M.NumCols() == v.Dim()) ||
               (transM == kTrans && this->NumCols() == M.NumCols() && M.NumRows() == v.Dim()));
  // The product is a sum of rank-one terms, one per element of v. AddVec2 reads contiguous data,
  // so a column of M is copied out first, while a row can be passed directly.
  if (transM == kNoTrans) {
    Vector<Real> column(M.NumRows());
    for (MatrixIndexT k = 0; k < v.Dim(); k++) {
      column.CopyColFromMat(M, k);
      this->AddVec2(alpha * v(k), column);
    }
  } else {
    for (MatrixIndexT k = 0; k < v.Dim(); k++) this->AddVec2(alpha * v(k), M.Row(k));
  }
}

template <typename Real>
void SpMatrix<Real>::AddDiagVec(const Real alpha, const VectorBase<Real> &v) {
  KALDI_ASSERT(v.Dim() == this->NumRows());
  for (MatrixIndexT i = 0; i < v.Dim(); i++) (*this)(i, i) += alpha * v(i);
}

template <typename Real>
Real VecSpVec(const VectorBase<Real> &v1, const SpMatrix<Real> &M, const VectorBase<Real> &v2) {
  MatrixIndexT D = M.NumRows();
  KALDI_ASSERT(v1.Dim() == D && v1.Dim() == v2.Dim());
  Vector<Real> tmp_vec(D);
  tmp_vec.AddSpVec(1.0, M, v2, 0.0);
  return VecVec(v1, tmp_vec);
}

template <typename Real>
Real TraceSpSp(const SpMatrix<Real> &A, const SpMatrix<Real> &B) {
  KALDI_ASSERT(A.NumRows() == B.NumRows());
  Real ans = 0.0;
  const Real *Aptr = A.Data(), *Bptr = B.Data();
  MatrixIndexT R = A.NumRows();
  for (MatrixIndexT row = 0; row < R; row++) {
    // Each stored off-diagonal element stands for two entries of the full matrix and counts twice.
    // For A = B = [1 2; 2 3] the sum is 1 + 2*4 + 9 = 18.
    for (MatrixIndexT col = 0; col < row; col++) ans += 2.0 * *(Aptr++) * *(Bptr++);
    ans += *(Aptr++) * *(Bptr++);
  }
  return ans;
}

template <typename Real>
Real TraceSpMat(const SpMatrix<Real> &A, const MatrixBase<Real> &B) {
  KALDI_ASSERT(A.NumRows() == B.NumRows() && A.NumCols() == B.NumCols() &&
               "KALDI_ERR: TraceSpMat: arguments have mismatched dimension");
  MatrixIndexT R = A.NumRows();
  Real ans = 0.0;
  for (MatrixIndexT r = 0; r < R; r++)
    for (MatrixIndexT c = 0; c < R; c++) ans += A(r, c) * B(c, r);
  return ans;
}

template <typename Real>
int32 LinearCgd(const LinearCgdOptions &opts, const SpMatrix<Real> &A, const VectorBase<Real> &b,
                VectorBase<Real> *x) {
  // Conjugate gradients on A x = b; the residual r = A x - b is recomputed
  // from scratch whenever its norm has changed by more than
  // recompute_residual_factor since the last recomputation, to limit drift.
  MatrixIndexT M = A.NumCols();
  KALDI_ASSERT(b.Dim() == M && x->Dim() == M);
  Vector<Real> r(M), p(M), Ap(M), x_orig(*x);
  r.CopyFromVec(b);
  // AddSpVec scales the old r, which holds b, by -1, giving r = A x - b. The first search
  // direction is then -r, the direction of steepest descent.
  r.AddSpVec(1.0, A, *x, -1.0);
  p.CopyFromVec(r);
  p.Scale(-1.0);
  Real r_norm_sq = VecVec(r, r), r_initial_norm_sq = r_norm_sq, r_recompute_norm_sq = r_norm_sq;
  // The floor keeps the threshold above zero even when max_error is 0, so an exactly zero residual
  // stops the loop before it leads to 0 / 0 in alpha or beta.
  Real max_error_sq =
      std::max<Real>(opts.max_error * opts.max_error, std::numeric_limits<Real>::min());
  Real residual_factor = opts.recompute_residual_factor * opts.recompute_residual_factor;
  int32 k = 0;
  // A max_iters of -1 never equals k, so the dimension M is then the only limit on the count.
  for (; k < M && k != opts.max_iters; k++) {
    if (r_norm_sq <= max_error_sq) break;
    Ap.AddSpVec(1.0, A, p, 0.0);
    Real p_Ap = VecVec(p, Ap);
    // A positive definite A gives p_Ap > 0 for nonzero p. The negated form also stops on NaN,
    // which a plain p_Ap <= 0 would let through.
    if (!(p_Ap > 0.0)) break;
    Real alpha = r_norm_sq / p_Ap;
    x->AddVec(alpha, p);
    r.AddVec(alpha, Ap);
    Real r_next_norm_sq = VecVec(r, r);
    // Norms are squared, and so is the factor: 0.01 becomes about 1e-4. If the squared norm was 1
    // at the last recomputation, the next one comes below about 1e-4 or above about 1e4.
    if (r_next_norm_sq < residual_factor * r_recompute_norm_sq ||
        r_next_norm_sq * residual_factor > r_recompute_norm_sq) {
      r.CopyFromVec(b);
      r.AddSpVec(1.0, A, *x, -1.0);
      r_next_norm_sq = VecVec(r, r);
      r_recompute_norm_sq = r_next_norm_sq;
    }
    // Beta needs the previous squared norm in the denominator, so r_norm_sq is updated only after
    // the direction p.
    Real beta = r_next_norm_sq / r_norm_sq;
    p.Scale(beta);
    p.AddVec(-1.0, r);
    r_norm_sq = r_next_norm_sq;
  }
  // The exact solution overwrites x whatever max_iters was, and the return value still counts only
  // the gradient iterations.
  if (r_norm_sq > r_initial_norm_sq) {
    KALDI_WARN << "Doing linear CGD in dimension " << M << ", after " << k
               << " iterations the squared residual has got worse, " << r_norm_sq << " > "
               << r_initial_norm_sq << ".  Will do an exact optimization.";
    SpMatrix<Real> A_inv(A);
    A_inv.Invert();
    x->AddSpVec(1.0, A_inv, b, 0.0);
  }
  return k;
}

// The templates are defined in this source file, so other translation units can link only against
// the types instantiated here. Instantiating the class does not instantiate its member template
// AddVec2, which is therefore listed for both vector precisions.
#define KALDI_SP_INSTANTIATE(R, O)                                                               \
  template class SpMatrix<R>;                                                                    \
  template void SpMatrix<R>::AddVec2(const R, const VectorBase<R> &);                            \
  template void SpMatrix<R>::AddVec2(const R, const VectorBase<O> &);                            \
  template R VecSpVec(const VectorBase<R> &, const SpMatrix<R> &, const VectorBase<R> &);        \
  template R TraceSpSp(const SpMatrix<R> &, const SpMatrix<R> &);                                \
  template R TraceSpMat(const SpMatrix<R> &, const MatrixBase<R> &);                             \
  template int32 LinearCgd(const LinearCgdOptions &, const SpMatrix<R> &, const VectorBase<R> &, \
                           VectorBase<R> *);

KALDI_SP_INSTANTIATE(float, double)
KALDI_SP_INSTANTIATE(double, float)

}  // namespace kaldi
