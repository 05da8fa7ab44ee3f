/*
 * Implements the arithmetic, copying and stream forms of dense vectors. The operations in
 * VectorBase work on a pointer and a length and never change the size; Vector adds ownership of a
 * 16-byte aligned block, and SubVector aims the same pointer at a matrix row or a packed triangle.
 * Same-type products, scaling and sums go to BLAS, while mixed float and double versions are plain
 * loops. Reading builds its result in a temporary or a buffer first, then swaps or copies it into
 * place.
 */
#include "matrix/kaldi-vector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "matrix/cblas-wrappers.h"
#include "matrix/kaldi-matrix.h"
#include "matrix/matrix-read-helpers.h"
#include "matrix/sp-matrix.h"
#include "matrix/tp-matrix.h"

namespace kaldi {

template <typename Real>
void VectorBase<Real>::SetZero() {
  // All-zero bytes represent 0.0. An empty vector may have a null pointer, which memset must not
  // be given.
  if (dim_ > 0) std::memset(data_, 0, dim_ * sizeof(Real));
}

// Compares the largest magnitude with the cutoff, so the limit applies per element and not to the
// norm. An empty vector has maximum 0 and passes for any cutoff of zero or more.
template <typename Real>
bool VectorBase<Real>::IsZero(Real cutoff) const {
  Real abs_max = 0.0;
  for (MatrixIndexT i = 0; i < dim_; i++) abs_max = std::max(std::abs(data_[i]), abs_max);
  return abs_max <= cutoff;
}

template <typename Real>
void VectorBase<Real>::Set(Real f) {
  std::fill(data_, data_ + dim_, f);
}

template <typename Real>
void VectorBase<Real>::SetRandn() {
  RandomState rstate;
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] = RandGauss(&rstate);
}

template <typename Real>
void VectorBase<Real>::SetRandUniform() {
  RandomState rstate;
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] = RandUniform(&rstate);
}

// The tolerance is relative to the norm of this vector, not of other, so swapping the two can
// change the answer. [10] against [10.5] with tol 0.1 passes, since 0.5 <= 1. A zero vector
// matches only another zero vector.
template <typename Real>
bool VectorBase<Real>::ApproxEqual(const VectorBase<Real> &other, float tol) const {
  if (dim_ != other.dim_)
    KALDI_ERR << "ApproxEqual: size mismatch " << dim_ << " vs. " << other.dim_;
  KALDI_ASSERT(tol >= 0.0);
  Vector<Real> tmp(*this);
  tmp.AddVec(-1.0, other);
  return tmp.Norm(2.0) <= static_cast<Real>(tol) * this->Norm(2.0);
}

template <typename Real>
void VectorBase<Real>::CopyFromVec(const VectorBase<Real> &v) {
  KALDI_ASSERT(Dim() == v.Dim());
  // Copying onto the same storage is skipped because memcpy requires source and destination not to
  // overlap; views that overlap partly must not be passed here.
  if (data_ != v.data_ && dim_ > 0) std::memcpy(data_, v.data_, dim_ * sizeof(Real));
}

template <typename Real>
template <typename OtherReal>
void VectorBase<Real>::CopyFromVec(const VectorBase<OtherReal> &v) {
  KALDI_ASSERT(dim_ == v.Dim());
  const OtherReal *src = v.Data();
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] = static_cast<Real>(src[i]);
}

// Views the packed triangle as one flat vector, so this vector needs n(n+1)/2 elements: 6 for a 3
// x 3 matrix.
template <typename Real>
template <typename OtherReal>
void VectorBase<Real>::CopyFromPacked(const PackedMatrix<OtherReal> &M) {
  SubVector<OtherReal> v(M);
  this->CopyFromVec(v);
}

template <typename Real>
void VectorBase<Real>::CopyFromPtr(const Real *data, MatrixIndexT sz) {
  KALDI_ASSERT(dim_ == sz);
  // With sz 0 the pointer isn't touched, so it may be null.
  if (sz > 0) std::memcpy(data_, data, sz * sizeof(Real));
}

// Copies row by row because the stride can exceed the column count. For 2 x 3 with stride 4, rows
// starting at source offsets 0 and 4 land at 0 and 3, leaving the padding behind.
template <typename Real>
void VectorBase<Real>::CopyRowsFromMat(const MatrixBase<Real> &M) {
  KALDI_ASSERT(dim_ == M.NumCols() * M.NumRows());
  Real *inc_data = data_;
  const MatrixIndexT cols = M.NumCols();
  for (MatrixIndexT i = 0; i < M.NumRows(); i++) {
    if (cols > 0) std::memcpy(inc_data, M.RowData(i), cols * sizeof(Real));
    inc_data += cols;
  }
}

template <typename Real>
template <typename OtherReal>
void VectorBase<Real>::CopyRowsFromMat(const MatrixBase<OtherReal> &M) {
  KALDI_ASSERT(dim_ == M.NumCols() * M.NumRows());
  Real *out = data_;
  for (MatrixIndexT i = 0; i < M.NumRows(); i++) {
    const OtherReal *row = M.RowData(i);
    for (MatrixIndexT j = 0; j < M.NumCols(); j++) *out++ = static_cast<Real>(row[j]);
  }
}

// The row index runs fastest, which gives column order: [1 2; 3 4] becomes 1 3 2 4.
template <typename Real>
void VectorBase<Real>::CopyColsFromMat(const MatrixBase<Real> &M) {
  KALDI_ASSERT(dim_ == M.NumCols() * M.NumRows());
  Real *out = data_;
  for (MatrixIndexT j = 0; j < M.NumCols(); j++)
    for (MatrixIndexT i = 0; i < M.NumRows(); i++) *out++ = M(i, j);
}

template <typename Real>
template <typename OtherReal>
void VectorBase<Real>::CopyRowFromMat(const MatrixBase<OtherReal> &M, MatrixIndexT row) {
  KALDI_ASSERT(row < M.NumRows() && dim_ == M.NumCols());
  const OtherReal *src = M.RowData(row);
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] = static_cast<Real>(src[i]);
}

template <typename Real>
template <typename OtherReal>
void VectorBase<Real>::CopyColFromMat(const MatrixBase<OtherReal> &M, MatrixIndexT col) {
  KALDI_ASSERT(col < M.NumCols() && dim_ == M.NumRows());
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] = static_cast<Real>(M(i, col));
}

template <typename Real>
void VectorBase<Real>::CopyDiagFromMat(const MatrixBase<Real> &M) {
  // A rectangular matrix is accepted; its diagonal is as long as the smaller dimension.
  KALDI_ASSERT(dim_ == std::min(M.NumRows(), M.NumCols()));
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] = M(i, i);
}

template <typename Real>
void VectorBase<Real>::CopyDiagFromPacked(const PackedMatrix<Real> &M) {
  KALDI_ASSERT(dim_ == M.NumCols());
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] = M(i, i);
}

template <typename Real>
void VectorBase<Real>::ApplyFloor(Real floor_val, MatrixIndexT *floored_count) {
  MatrixIndexT num_floored = 0;
  for (MatrixIndexT i = 0; i < dim_; i++) {
    // An element equal to the floor isn't counted. NaN compares false and stays as it is.
    if (data_[i] < floor_val) {
      data_[i] = floor_val;
      num_floored++;
    }
  }
  if (floored_count != nullptr) *floored_count = num_floored;
}

// Each element has its own floor, and the return value is the number of elements raised.
template <typename Real>
MatrixIndexT VectorBase<Real>::ApplyFloor(const VectorBase<Real> &floor_vec) {
  KALDI_ASSERT(floor_vec.Dim() == dim_);
  MatrixIndexT num_floored = 0;
  for (MatrixIndexT i = 0; i < dim_; i++) {
    if (data_[i] < floor_vec(i)) {
      data_[i] = floor_vec(i);
      num_floored++;
    }
  }
  return num_floored;
}

template <typename Real>
void VectorBase<Real>::ApplyCeiling(Real ceil_val, MatrixIndexT *ceiled_count) {
  MatrixIndexT num_changed = 0;
  for (MatrixIndexT i = 0; i < dim_; i++) {
    // The strict comparison leaves elements equal to the ceiling out of the count.
    if (data_[i] > ceil_val) {
      data_[i] = ceil_val;
      num_changed++;
    }
  }
  if (ceiled_count != nullptr) *ceiled_count = num_changed;
}

template <typename Real>
void VectorBase<Real>::ApplyLog() {
  for (MatrixIndexT i = 0; i < dim_; i++) {
    // Zero passes this test. The check runs inside the loop, so when an error is raised the
    // elements before the negative one have already been replaced.
    if (data_[i] < 0.0) KALDI_ERR << "Trying to take log of a negative number.";
    data_[i] = Log(data_[i]);
  }
}

// There is no sign test as in ApplyLog; a negative element goes straight to Log.
template <typename Real>
void VectorBase<Real>::ApplyLogAndCopy(const VectorBase<Real> &v) {
  KALDI_ASSERT(dim_ == v.Dim());
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] = Log(v(i));
}

template <typename Real>
void VectorBase<Real>::ApplyExp() {
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] = Exp(data_[i]);
}

template <typename Real>
void VectorBase<Real>::ApplyAbs() {
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] = std::abs(data_[i]);
}

template <typename Real>
void VectorBase<Real>::ApplyPow(Real power) {
  // The common powers 1, 2 and 0.5 avoid the slower pow call.
  if (power == 1.0) return;
  if (power == 2.0) {
    for (MatrixIndexT i = 0; i < dim_; i++) data_[i] = data_[i] * data_[i];
  } else if (power == 0.5) {
    for (MatrixIndexT i = 0; i < dim_; i++) {
      // Written as a negated comparison so that NaN is rejected along with negative values.
      if (!(data_[i] >= 0.0)) KALDI_ERR << "Cannot take square root of negative value " << data_[i];
      data_[i] = std::sqrt(data_[i]);
    }
  } else {
    for (MatrixIndexT i = 0; i < dim_; i++) {
      data_[i] = std::pow(data_[i], power);
      // pow gives this value on positive overflow and also for zero raised to a negative power.
      if (data_[i] == HUGE_VAL)
        KALDI_ERR << "Could not raise element " << i << " to power " << power
                  << ": returned value = " << data_[i];
    }
  }
}

template <typename Real>
void VectorBase<Real>::ApplyPowAbs(Real power, bool include_sign) {
  if (power == 1.0) {
    for (MatrixIndexT i = 0; i < dim_; i++)
      data_[i] = (include_sign && data_[i] < 0 ? -1 : 1) * std::abs(data_[i]);
  } else if (power == 2.0) {
    // The sign is read before the element is overwritten: -3 becomes -9 with include_sign and 9
    // without it.
    for (MatrixIndexT i = 0; i < dim_; i++)
      data_[i] = (include_sign && data_[i] < 0 ? -1 : 1) * data_[i] * data_[i];
  } else if (power == 0.5) {
    for (MatrixIndexT i = 0; i < dim_; i++)
      data_[i] = (include_sign && data_[i] < 0 ? -1 : 1) * std::sqrt(std::abs(data_[i]));
  } else if (power < 0.0) {
    for (MatrixIndexT i = 0; i < dim_; i++) {
      // Zero is kept at zero, as pow would return infinity for it.
      data_[i] = (data_[i] == 0.0 ? 0.0 : std::pow(std::abs(data_[i]), power));
      data_[i] *= (include_sign && data_[i] < 0 ? -1 : 1);
      if (data_[i] == HUGE_VAL)
        KALDI_ERR << "Could not raise element " << i << "to power " << power
                  << ", returned value = " << data_[i];
    }
  } else {
    for (MatrixIndexT i = 0; i < dim_; i++)
      data_[i] = (include_sign && data_[i] < 0 ? -1 : 1) * std::pow(std::abs(data_[i]), power);
  }
}

// Subtracting the maximum first makes the largest exponent 0, so Exp can't overflow. The return
// value is the log of the sum of exponentials of the input: [1000, 1000] becomes [0.5, 0.5] and
// returns 1000 + log 2, about 1000.69.
template <typename Real>
Real VectorBase<Real>::ApplySoftMax() {
  Real max = this->Max(), sum = 0.0;
  // The inner assignment stores the exponential and adds it to the sum in a single pass.
  for (MatrixIndexT i = 0; i < dim_; i++) sum += (data_[i] = Exp(data_[i] - max));
  this->Scale(1.0 / sum);
  return max + Log(sum);
}

// Works like ApplySoftMax but keeps the elements as logs. An element far below the maximum
// therefore keeps a finite value where its exponential would round to zero.
template <typename Real>
Real VectorBase<Real>::ApplyLogSoftMax() {
  Real max = this->Max(), sum = 0.0;
  // The elements stay shifted by the maximum; only the sum uses their exponentials. Subtracting
  // its log below completes the normalization.
  for (MatrixIndexT i = 0; i < dim_; i++) sum += Exp((data_[i] -= max));
  sum = Log(sum);
  this->Add(-1.0 * sum);
  return max + sum;
}

template <typename Real>
void VectorBase<Real>::Tanh(const VectorBase<Real> &src) {
  KALDI_ASSERT(dim_ == src.dim_);
  for (MatrixIndexT i = 0; i < dim_; i++) {
    Real x = src.data_[i];
    // Each branch takes the exponential of a value that isn't positive, so it stays in [0, 1] and
    // large inputs of either sign don't overflow. Zero takes the second branch and gives 1 - 2 / 2
    // = 0.
    if (x > 0.0) {
      Real inv_expx = Exp(-x);
      x = -1.0 + 2.0 / (1.0 + inv_expx * inv_expx);
    } else {
      Real expx = Exp(x);
      x = 1.0 - 2.0 / (1.0 + expx * expx);
    }
    data_[i] = x;
  }
}

template <typename Real>
void VectorBase<Real>::Sigmoid(const VectorBase<Real> &src) {
  KALDI_ASSERT(dim_ == src.dim_);
  for (MatrixIndexT i = 0; i < dim_; i++) {
    Real x = src.data_[i];
    // The two forms are equal mathematically; choosing by sign avoids infinity divided by infinity
    // for large inputs. Zero gives 1 / 2.
    if (x > 0.0) {
      x = 1.0 / (1.0 + Exp(-x));
    } else {
      Real ex = Exp(x);
      x = ex / (ex + 1.0);
    }
    data_[i] = x;
  }
}

template <typename Real>
void VectorBase<Real>::InvertElements() {
  // A zero element becomes infinite; no error is raised.
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] = static_cast<Real>(1 / data_[i]);
}

// For [3, -4] the result is 2 for p = 0 (the count of nonzero elements), 7 for p = 1, 5 for p = 2
// and 4 for infinite p. Other values of p use pow on each element.
template <typename Real>
Real VectorBase<Real>::Norm(Real p) const {
  KALDI_ASSERT(p >= 0.0);
  Real sum = 0.0;
  if (p == 0.0) {
    for (MatrixIndexT i = 0; i < dim_; i++)
      if (data_[i] != 0.0) sum += 1.0;
    return sum;
  } else if (p == 1.0) {
    for (MatrixIndexT i = 0; i < dim_; i++) sum += std::abs(data_[i]);
    return sum;
  } else if (p == 2.0) {
    for (MatrixIndexT i = 0; i < dim_; i++) sum += data_[i] * data_[i];
    return std::sqrt(sum);
  } else if (p == std::numeric_limits<Real>::infinity()) {
    for (MatrixIndexT i = 0; i < dim_; i++) sum = std::max(sum, std::abs(data_[i]));
    return sum;
  }
  for (MatrixIndexT i = 0; i < dim_; i++) sum += std::pow(std::abs(data_[i]), p);
  return std::pow(sum, static_cast<Real>(1.0 / p));
}

// Handles a vector of the other element type. The two specializations below replace this loop when
// both types are the same.
template <typename Real>
template <typename OtherReal>
void VectorBase<Real>::AddVec(const Real alpha, const VectorBase<OtherReal> &v) {
  KALDI_ASSERT(dim_ == v.dim_);
  const OtherReal *other_ptr = v.Data();
  if (alpha == 1.0) {
    for (MatrixIndexT i = 0; i < dim_; i++) data_[i] += other_ptr[i];
  } else {
    for (MatrixIndexT i = 0; i < dim_; i++) data_[i] += alpha * other_ptr[i];
  }
}

template <>
template <>
void VectorBase<float>::AddVec(const float alpha, const VectorBase<float> &v) {
  // The lengths must be checked here, because BLAS receives one length for both arrays.
  KALDI_ASSERT(dim_ == v.dim_);
  cblas_Xaxpy(dim_, alpha, v.data_, 1, data_, 1);
}

template <>
template <>
void VectorBase<double>::AddVec(const double alpha, const VectorBase<double> &v) {
  KALDI_ASSERT(dim_ == v.dim_);
  cblas_Xaxpy(dim_, alpha, v.data_, 1, data_, 1);
}

template <typename Real>
void VectorBase<Real>::AddVec2(const Real alpha, const VectorBase<Real> &v) {
  KALDI_ASSERT(dim_ == v.dim_);
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] += alpha * v.data_[i] * v.data_[i];
}

// Converts to this vector's type before squaring, so a double source is rounded to float first
// when this is a float vector.
template <typename Real>
template <typename OtherReal>
void VectorBase<Real>::AddVec2(const Real alpha, const VectorBase<OtherReal> &v) {
  KALDI_ASSERT(dim_ == v.dim_);
  for (MatrixIndexT i = 0; i < dim_; i++)
    data_[i] += alpha * static_cast<Real>(v.data_[i]) * static_cast<Real>(v.data_[i]);
}

template <typename Real>
void VectorBase<Real>::AddMatVec(const Real alpha, const MatrixBase<Real> &M,
                                 MatrixTransposeType trans, const VectorBase<Real> &v,
                                 const Real beta) {
  // The shapes are those of op(M): with kTrans, v has one element per row of M and the result one
  // per column.
  KALDI_ASSERT((trans == kNoTrans && M.NumCols() == v.dim_ && M.NumRows() == dim_) ||
               (trans == kTrans && M.NumRows() == v.dim_ && M.NumCols() == dim_));
  // gemv must not write over its own input. This test compares the objects, so callers must keep
  // views of overlapping memory apart themselves.
  KALDI_ASSERT(&v != this);
  if (dim_ == 0) return;
  // An empty product contributes zero, leaving beta * this. It is done here because gemv returns
  // early on a zero dimension without applying beta.
  if (v.dim_ == 0) {
    Scale(beta);
    return;
  }
  // The row and column counts are those of M as stored, whatever trans is; the stride lets BLAS
  // step over row padding.
  cblas_Xgemv(trans, M.NumRows(), M.NumCols(), alpha, M.Data(), M.Stride(), v.Data(), 1, beta,
              data_, 1);
}

template <typename Real>
void VectorBase<Real>::AddSpVec(const Real alpha, const SpMatrix<Real> &M,
                                const VectorBase<Real> &v, const Real beta) {
  KALDI_ASSERT(M.NumRows() == v.dim_ && dim_ == v.dim_);
  KALDI_ASSERT(&v != this);
  if (dim_ == 0) return;
  // spmv reads just the packed triangle and takes the other half from symmetry.
  cblas_Xspmv(alpha, M.NumRows(), M.Data(), v.Data(), 1, beta, data_, 1);
}

// Replaces this vector with op(M) times itself; tpmv overwrites its argument, so no second vector
// is needed.
template <typename Real>
void VectorBase<Real>::MulTp(const TpMatrix<Real> &M, const MatrixTransposeType trans) {
  KALDI_ASSERT(M.NumRows() == dim_);
  if (dim_ == 0) return;
  cblas_Xtpmv(trans, M.Data(), M.NumRows(), data_, 1);
}

template <typename Real>
void VectorBase<Real>::AddTpVec(const Real alpha, const TpMatrix<Real> &M,
                                const MatrixTransposeType trans, const VectorBase<Real> &v,
                                const Real beta) {
  KALDI_ASSERT(dim_ == v.dim_ && dim_ == M.NumRows());
  // With beta zero the old contents don't matter, so this vector serves as the work space and
  // nothing is allocated. v may be this vector.
  if (beta == 0.0) {
    if (&v != this) CopyFromVec(v);
    MulTp(M, trans);
    if (alpha != 1.0) Scale(alpha);
  } else {
    // MulTp destroys its input, so the product is formed in a copy. The copy is made before Scale,
    // which keeps the result right when v is this vector.
    Vector<Real> tmp(v);
    tmp.MulTp(M, trans);
    if (beta != 1.0) Scale(beta);
    AddVec(alpha, tmp);
  }
}

template <typename Real>
void VectorBase<Real>::AddVecVec(Real alpha, const VectorBase<Real> &v, const VectorBase<Real> &r,
                                 Real beta) {
  // Neither input may start at this vector's own storage.
  KALDI_ASSERT(v.data_ != this->data_ && r.data_ != this->data_);
  KALDI_ASSERT(dim_ == v.dim_ && dim_ == r.dim_);
  // With alpha 2, factors 3 and 4, beta 0.5 and an old value of 10, the new value is 24 + 5 = 29.
  for (MatrixIndexT i = 0; i < dim_; i++)
    data_[i] = alpha * v.data_[i] * r.data_[i] + beta * data_[i];
}

template <typename Real>
void VectorBase<Real>::AddVecDivVec(Real alpha, const VectorBase<Real> &v,
                                    const VectorBase<Real> &rr, Real beta) {
  KALDI_ASSERT((dim_ == v.dim_ && dim_ == rr.dim_));
  // A zero divisor isn't checked and follows floating-point rules. Element i depends on index i
  // alone, so the output may be the same vector as an input.
  for (MatrixIndexT i = 0; i < dim_; i++)
    data_[i] = alpha * v.data_[i] / rr.data_[i] + beta * data_[i];
}

// Adds the diagonal of M M^T, or of M^T M with kTrans, without forming the product. These are
// squared norms of rows or columns: for [1 2; 3 4] they are 5 and 25 by row, 10 and 20 by column.
template <typename Real>
void VectorBase<Real>::AddDiagMat2(Real alpha, const MatrixBase<Real> &M, MatrixTransposeType trans,
                                   Real beta) {
  if (trans == kNoTrans) {
    KALDI_ASSERT(this->dim_ == M.NumRows());
    for (MatrixIndexT i = 0; i < dim_; i++) {
      // A row is contiguous, so a view can go to the BLAS dot product; column elements lie a
      // stride apart and are summed by hand below.
      SubVector<Real> row(M, i);
      data_[i] = beta * data_[i] + alpha * VecVec(row, row);
    }
  } else {
    KALDI_ASSERT(this->dim_ == M.NumCols());
    for (MatrixIndexT j = 0; j < dim_; j++) {
      Real sum = 0.0;
      for (MatrixIndexT i = 0; i < M.NumRows(); i++) sum += M(i, j) * M(i, j);
      data_[j] = beta * data_[j] + alpha * sum;
    }
  }
}

// Adds the rows of M together by multiplying its transpose by a vector of ones, giving one total
// per column: [1 2; 3 4] contributes [4, 6].
template <typename Real>
void VectorBase<Real>::AddRowSumMat(Real alpha, const MatrixBase<Real> &M, Real beta) {
  KALDI_ASSERT(dim_ == M.NumCols());
  Vector<Real> ones(M.NumRows());
  ones.Set(1.0);
  this->AddMatVec(alpha, M, kTrans, ones, beta);
}

// Adds the columns together, giving one total per row: [1 2; 3 4] contributes [3, 7].
template <typename Real>
void VectorBase<Real>::AddColSumMat(Real alpha, const MatrixBase<Real> &M, Real beta) {
  KALDI_ASSERT(dim_ == M.NumRows());
  Vector<Real> ones(M.NumCols());
  ones.Set(1.0);
  this->AddMatVec(alpha, M, kNoTrans, ones, beta);
}

template <typename Real>
void VectorBase<Real>::MulElements(const VectorBase<Real> &v) {
  KALDI_ASSERT(dim_ == v.dim_);
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] *= v.data_[i];
}

template <typename Real>
template <typename OtherReal>
void VectorBase<Real>::MulElements(const VectorBase<OtherReal> &v) {
  KALDI_ASSERT(dim_ == v.Dim());
  const OtherReal *other_ptr = v.Data();
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] *= other_ptr[i];
}

template <typename Real>
void VectorBase<Real>::DivElements(const VectorBase<Real> &v) {
  KALDI_ASSERT(dim_ == v.dim_);
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] /= v.data_[i];
}

template <typename Real>
template <typename OtherReal>
void VectorBase<Real>::DivElements(const VectorBase<OtherReal> &v) {
  KALDI_ASSERT(dim_ == v.Dim());
  const OtherReal *other_ptr = v.Data();
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] /= other_ptr[i];
}

template <typename Real>
void VectorBase<Real>::Add(Real c) {
  for (MatrixIndexT i = 0; i < dim_; i++) data_[i] += c;
}

template <typename Real>
void VectorBase<Real>::Scale(Real alpha) {
  cblas_Xscal(dim_, alpha, data_, 1);
}

template <typename Real>
Real VectorBase<Real>::Max() const {
  // Negative infinity is the neutral start value and is also the result for an empty vector.
  Real ans = -std::numeric_limits<Real>::infinity();
  for (MatrixIndexT i = 0; i < dim_; i++) ans = std::max(ans, data_[i]);
  return ans;
}

template <typename Real>
Real VectorBase<Real>::Max(MatrixIndexT *index_out) const {
  // An empty vector has no index to report, so this overload raises an error where the plain one
  // returns infinity.
  if (dim_ == 0) KALDI_ERR << "Empty vector";
  Real ans = -std::numeric_limits<Real>::infinity();
  MatrixIndexT index = 0;
  for (MatrixIndexT i = 0; i < dim_; i++) {
    // The strict comparison keeps the first of equal maxima: [2, 5, 5] gives index 1. If every
    // element is negative infinity, the index stays 0.
    if (data_[i] > ans) {
      ans = data_[i];
      index = i;
    }
  }
  *index_out = index;
  return ans;
}

template <typename Real>
Real VectorBase<Real>::Min() const {
  // Positive infinity is the result for an empty vector.
  Real ans = std::numeric_limits<Real>::infinity();
  for (MatrixIndexT i = 0; i < dim_; i++) ans = std::min(ans, data_[i]);
  return ans;
}

template <typename Real>
Real VectorBase<Real>::Min(MatrixIndexT *index_out) const {
  if (dim_ == 0) KALDI_ERR << "Empty vector";
  Real ans = std::numeric_limits<Real>::infinity();
  MatrixIndexT index = 0;
  for (MatrixIndexT i = 0; i < dim_; i++) {
    // As in Max, the first of equal minima wins.
    if (data_[i] < ans) {
      ans = data_[i];
      index = i;
    }
  }
  *index_out = index;
  return ans;
}

template <typename Real>
Real VectorBase<Real>::Sum() const {
  // A dot product with a single 1 at stride 0, so the sum rounds the way
  // the BLAS library sums (the features' DC removal depends on it).
  const Real one = 1.0;
  return cblas_Xdot(dim_, data_, 1, &one, 0);
}

// Multiplies elements together and takes one log per batch, which needs far fewer Log calls. For
// [1e-6, 1e-6] the product reaches 1e-12, falls under the lower limit and is flushed as about
// -27.6. Totals are kept in double even for float vectors.
template <typename Real>
Real VectorBase<Real>::SumLog() const {
  double sum_log = 0.0;
  double prod = 1.0;
  for (MatrixIndexT i = 0; i < dim_; i++) {
    prod *= data_[i];
    // Flushes the running product into the sum before it under- or overflows.
    if (prod < 1.0e-10 || prod > 1.0e+10) {
      sum_log += Log(prod);
      prod = 1.0;
    }
  }
  // Adds what is left since the last flush; a product of exactly 1 has log 0 and is skipped.
  if (prod != 1.0) sum_log += Log(prod);
  return static_cast<Real>(sum_log);
}

template <typename Real>
Real VectorBase<Real>::LogSumExp(Real prune) const {
  Real sum;
  if (sizeof(sum) == 8)
    sum = kLogZeroDouble;
  else
    sum = kLogZeroFloat;
  Real max_elem = Max(), cutoff;
  if (sizeof(Real) == 4)
    cutoff = max_elem + kMinLogDiffFloat;
  else
    cutoff = max_elem + kMinLogDiffDouble;
  // A positive prune can only raise the cutoff. With a maximum of 10 and prune 3, elements below 7
  // are dropped, provided 7 is above the default cutoff. Zero or a negative prune keeps the
  // default.
  if (prune > 0.0 && max_elem - prune > cutoff) cutoff = max_elem - prune;
  double sum_relto_max_elem = 0.0;
  for (MatrixIndexT i = 0; i < dim_; i++) {
    BaseFloat f = data_[i];
    if (f >= cutoff) sum_relto_max_elem += Exp(f - max_elem);
  }
  // Adding the maximum back undoes the shift made inside Exp.
  return max_elem + Log(sum_relto_max_elem);
}

// Binary form is a token naming the element type, an int32 size and the raw elements. Text form is
// a single line in brackets, with the precision set on the stream, so a caller needing exact round
// trips must raise it first.
template <typename Real>
void VectorBase<Real>::Write(std::ostream &os, bool binary) const {
  if (!os.good()) KALDI_ERR << "Failed to write vector to stream: stream not good";
  if (binary) {
    std::string my_token = (sizeof(Real) == 4 ? "FV" : "DV");
    WriteToken(os, binary, my_token);
    int32 size = Dim();
    WriteBasicType(os, binary, size);
    if (size > 0) os.write(reinterpret_cast<const char *>(Data()), sizeof(Real) * size);
  } else {
    os << " [ ";
    for (MatrixIndexT i = 0; i < Dim(); i++) os << (*this)(i) << " ";
    os << "]\n";
  }
  // Stream failures persist, so one check at the end covers all the writes above.
  if (!os.good()) KALDI_ERR << "Failed to write vector to stream";
}

// This class can't change its size, so the data is read into a temporary Vector that can, and the
// sizes are compared afterwards. A failed read or a mismatch leaves the elements untouched.
template <typename Real>
void VectorBase<Real>::Read(std::istream &is, bool binary, bool add) {
  Vector<Real> tmp(Dim());
  tmp.Read(is, binary, false);
  if (tmp.Dim() != Dim())
    KALDI_ERR << "VectorBase::Read, size mismatch " << Dim() << " vs. " << tmp.Dim();
  if (add)
    AddVec(1.0, tmp);
  else
    CopyFromVec(tmp);
}

// Overwrites the pointer without freeing it, so the vector must be new or already destroyed. The
// elements are left uninitialized.
template <typename Real>
void Vector<Real>::Init(const MatrixIndexT dim) {
  KALDI_ASSERT(dim >= 0);
  if (dim == 0) {
    this->dim_ = 0;
    this->data_ = nullptr;
    return;
  }
  void *data = nullptr;
  // posix_memalign reports failure through its return value. The block must be released with free,
  // as Destroy does.
  if (posix_memalign(&data, 16, static_cast<size_t>(dim) * sizeof(Real)) != 0 || data == nullptr)
    throw std::bad_alloc();
  this->data_ = static_cast<Real *>(data);
  this->dim_ = dim;
}

template <typename Real>
void Vector<Real>::Destroy() {
  // free accepts null, so an empty vector needs no special case. Resetting the fields leaves it
  // ready for Init.
  std::free(this->data_);
  this->data_ = nullptr;
  this->dim_ = 0;
}

template <typename Real>
void Vector<Real>::Resize(const MatrixIndexT dim, MatrixResizeType resize_type) {
  if (resize_type == kCopyData) {
    // With nothing to keep, copying reduces to a zero-filled resize.
    if (this->data_ == nullptr || dim == 0) {
      resize_type = kSetZero;
    } else if (this->dim_ == dim) {
      return;
    } else {
      // Growing [1, 2, 3] to 5 gives [1, 2, 3, 0, 0]; shrinking it to 2 gives [1, 2].
      Vector<Real> tmp(dim, kUndefined);
      if (dim > this->dim_) {
        std::memcpy(tmp.data_, this->data_, sizeof(Real) * this->dim_);
        std::memset(tmp.data_ + this->dim_, 0, sizeof(Real) * (dim - this->dim_));
      } else {
        std::memcpy(tmp.data_, this->data_, sizeof(Real) * dim);
      }
      // After the swap tmp holds the old block and frees it when it goes out of scope.
      tmp.Swap(this);
      return;
    }
  }
  if (this->data_ != nullptr) {
    // An unchanged size keeps the same block, so pointers into it remain valid. With kUndefined
    // the old values also stay.
    if (this->dim_ == dim) {
      if (resize_type == kSetZero) this->SetZero();
      return;
    }
    Destroy();
  }
  Init(dim);
  if (resize_type == kSetZero) this->SetZero();
}

// Exchanges pointers and lengths without copying elements. An existing SubVector keeps pointing at
// the same memory, which now belongs to the other vector.
template <typename Real>
void Vector<Real>::Swap(Vector<Real> *other) {
  std::swap(this->data_, other->data_);
  std::swap(this->dim_, other->dim_);
}

template <typename Real>
void Vector<Real>::RemoveElement(MatrixIndexT i) {
  KALDI_ASSERT(i < this->dim_ && "Access out of vector");
  // Shifts the tail left by one: removing index 1 from [1, 2, 3] gives [1, 3]. The block isn't
  // reallocated.
  for (MatrixIndexT j = i + 1; j < this->dim_; j++) this->data_[j - 1] = this->data_[j];
  this->dim_--;
}

template <typename Real>
void Vector<Real>::Read(std::istream &is, bool binary, bool add) {
  if (add) {
    Vector<Real> tmp(this->Dim());
    tmp.Read(is, binary, false);
    // An empty vector takes the size found in the stream and is filled with zeros, so adding then
    // equals a plain read.
    if (this->Dim() == 0) this->Resize(tmp.Dim());
    if (this->Dim() != tmp.Dim())
      KALDI_ERR << "Vector<Real>::Read, adding but dimensions mismatch " << this->Dim() << " vs. "
                << tmp.Dim();
    this->AddVec(1.0, tmp);
    return;
  }
  std::streamoff pos_at_start = is.tellg();
  std::ostringstream specific_error;
  if (binary) {
    const char *my_token = (sizeof(Real) == 4 ? "FV" : "DV");
    char other_token_start = (sizeof(Real) == 4 ? 'D' : 'F');
    // The first letter of the token tells the element type. Data of the other type is read by a
    // vector of that type, which finds its own letter and so doesn't recurse again, and is then
    // converted.
    if (Peek(is, binary) == other_token_start) {
      Vector<typename OtherReal<Real>::Real> other;
      other.Read(is, binary, false);
      this->Resize(other.Dim(), kUndefined);
      this->CopyFromVec(other);
      return;
    }
    std::string token;
    ReadToken(is, binary, &token);
    if (token != my_token) {
      // Format errors are only recorded here; control falls through to the single error report at
      // the end.
      specific_error << ": Expected token " << my_token << ", got " << ShortenWord(token);
    } else {
      int32 size;
      ReadBasicType(is, binary, &size);
      if (size < 0) {
        specific_error << ": Negative vector dimension " << size;
      } else {
        // Reading into a temporary means a truncated stream doesn't disturb the current contents.
        Vector<Real> tmp;
        ReadRawValues(is, size, &tmp);
        if (!is.fail()) {
          this->Swap(&tmp);
          return;
        }
        specific_error << "Error reading vector data (binary mode); truncated stream? (size = "
                       << size << ")";
      }
    }
  } else {
    std::vector<Real> data;
    if (ReadTextVector(is, &data, &specific_error)) {
      this->Resize(static_cast<MatrixIndexT>(data.size()), kUndefined);
      if (!data.empty()) std::memcpy(this->data_, data.data(), data.size() * sizeof(Real));
      return;
    }
  }
  // tellg returns -1 while the stream is in a failed state, so the state is cleared before the
  // position is reported.
  is.clear();
  KALDI_ERR << "Failed to read vector from stream.  " << specific_error.str()
            << " File position at start is " << pos_at_start << ", currently " << is.tellg();
}

template <typename Real>
SubVector<Real>::SubVector(const MatrixBase<Real> &matrix, MatrixIndexT row) : VectorBase<Real>() {
  // The unsigned comparison rejects negative rows as well, since -1 converts to a very large
  // value.
  KALDI_ASSERT(static_cast<UnsignedMatrixIndexT>(row) <
               static_cast<UnsignedMatrixIndexT>(matrix.NumRows()));
  // The view borrows the matrix's memory and must not be used after that memory is freed. Removing
  // const means writes through the view change even a matrix passed as const.
  this->data_ = const_cast<Real *>(matrix.RowData(row));
  this->dim_ = matrix.NumCols();
}

template <typename Real>
SubVector<Real>::SubVector(const PackedMatrix<Real> &M) : VectorBase<Real>() {
  this->data_ = const_cast<Real *>(M.Data());
  // A triangle with n rows stores n(n+1)/2 elements, so 4 rows give a length of 10.
  this->dim_ = (M.NumRows() * (M.NumRows() + 1)) / 2;
}

template <typename Real>
Real VecVec(const VectorBase<Real> &a, const VectorBase<Real> &b) {
  MatrixIndexT adim = a.Dim();
  KALDI_ASSERT(adim == b.Dim());
  return cblas_Xdot(adim, a.Data(), 1, b.Data(), 1);
}

// The sum is kept in the type of the first argument, so argument order decides the precision of
// the result.
template <typename Real, typename OtherReal>
Real VecVec(const VectorBase<Real> &ra, const VectorBase<OtherReal> &rb) {
  MatrixIndexT adim = ra.Dim();
  KALDI_ASSERT(adim == rb.Dim());
  const Real *a_data = ra.Data();
  const OtherReal *b_data = rb.Data();
  Real sum = 0.0;
  for (MatrixIndexT i = 0; i < adim; i++) sum += a_data[i] * b_data[i];
  return sum;
}

// Computes M * v2 into a temporary with one element per row, then takes its dot product with v1.
template <typename Real>
Real VecMatVec(const VectorBase<Real> &v1, const MatrixBase<Real> &M, const VectorBase<Real> &v2) {
  KALDI_ASSERT(v1.Dim() == M.NumRows() && v2.Dim() == M.NumCols());
  Vector<Real> vtmp(M.NumRows());
  vtmp.AddMatVec(1.0, M, kNoTrans, v2, 0.0);
  return VecVec(v1, vtmp);
}

// The template bodies live in this source file, so other files can link only to the combinations
// listed here. R is the class's own element type and O the other one; a new member template with
// its own type parameter needs a line here for each type it is used with.
#define KALDI_VECTOR_INSTANTIATE(R, O)                                              \
  template class VectorBase<R>;                                                     \
  template class Vector<R>;                                                         \
  template class SubVector<R>;                                                      \
  template void VectorBase<R>::CopyFromVec(const VectorBase<O> &);                  \
  template void VectorBase<R>::CopyFromPacked(const PackedMatrix<R> &);             \
  template void VectorBase<R>::CopyFromPacked(const PackedMatrix<O> &);             \
  template void VectorBase<R>::CopyRowsFromMat(const MatrixBase<O> &);              \
  template void VectorBase<R>::CopyRowFromMat(const MatrixBase<R> &, MatrixIndexT); \
  template void VectorBase<R>::CopyRowFromMat(const MatrixBase<O> &, MatrixIndexT); \
  template void VectorBase<R>::CopyColFromMat(const MatrixBase<R> &, MatrixIndexT); \
  template void VectorBase<R>::CopyColFromMat(const MatrixBase<O> &, MatrixIndexT); \
  template void VectorBase<R>::AddVec(const R, const VectorBase<O> &);              \
  template void VectorBase<R>::AddVec2(const R, const VectorBase<O> &);             \
  template void VectorBase<R>::MulElements(const VectorBase<O> &);                  \
  template void VectorBase<R>::DivElements(const VectorBase<O> &);                  \
  template R VecVec(const VectorBase<R> &, const VectorBase<R> &);                  \
  template R VecVec(const VectorBase<R> &, const VectorBase<O> &);                  \
  template R VecMatVec(const VectorBase<R> &, const MatrixBase<R> &, const VectorBase<R> &);

// Two expansions with the types swapped cover both classes and both directions of conversion.
KALDI_VECTOR_INSTANTIATE(float, double)
KALDI_VECTOR_INSTANTIATE(double, float)

}  // namespace kaldi
