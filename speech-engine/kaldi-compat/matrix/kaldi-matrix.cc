/*
 * Implements dense row-major matrices of float or double: filling, copying, arithmetic, BLAS
 * products, inversion and stream input and output. MatrixBase works on a data pointer, a shape and
 * a stride without managing memory; Matrix allocates in Init and frees in Destroy, while SubMatrix
 * points into memory held elsewhere. The stride can exceed the column count, so loops go row by
 * row and leave the gap alone. Reading fills a temporary or resizes a Matrix. The explicit
 * instantiations at the end supply the code for both element types.
 */
#include "matrix/kaldi-matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "base/io-limits.h"
#include "matrix/cblas-wrappers.h"
#include "matrix/compressed-matrix.h"
#include "matrix/matrix-read-helpers.h"
#include "matrix/sp-matrix.h"
#include "matrix/tp-matrix.h"

namespace kaldi {

template <typename Real>
void MatrixBase<Real>::SetZero() {
  // Without gaps one memset covers the block. Otherwise what lies between the rows may belong to a
  // larger matrix that this one is a view of, so it must not be cleared.
  if (num_cols_ == stride_) {
    if (num_rows_ > 0 && num_cols_ > 0)
      std::memset(data_, 0, sizeof(Real) * static_cast<size_t>(num_rows_) * num_cols_);
  } else {
    for (MatrixIndexT row = 0; row < num_rows_; row++)
      std::memset(RowData(row), 0, sizeof(Real) * num_cols_);
  }
}

template <typename Real>
void MatrixBase<Real>::Set(Real value) {
  for (MatrixIndexT row = 0; row < num_rows_; row++)
    std::fill(RowData(row), RowData(row) + num_cols_, value);
}

// A rectangular matrix is allowed: a 2 x 3 one gets ones at (0, 0) and (1, 1).
template <typename Real>
void MatrixBase<Real>::SetUnit() {
  SetZero();
  for (MatrixIndexT row = 0; row < std::min(num_rows_, num_cols_); row++) (*this)(row, row) = 1.0;
}

// Draws one Gaussian value per element in row order, from a generator state that lasts for this
// call. Padding takes no draws, so the stride does not shift the sequence.
template <typename Real>
void MatrixBase<Real>::SetRandn() {
  RandomState rstate;
  for (MatrixIndexT row = 0; row < num_rows_; row++) {
    Real *row_data = RowData(row);
    for (MatrixIndexT col = 0; col < num_cols_; col++) row_data[col] = RandGauss(&rstate);
  }
}

template <typename Real>
void MatrixBase<Real>::SetRandUniform() {
  RandomState rstate;
  for (MatrixIndexT row = 0; row < num_rows_; row++) {
    Real *row_data = RowData(row);
    for (MatrixIndexT col = 0; col < num_cols_; col++) row_data[col] = RandUniform(&rstate);
  }
}

// Converts element by element when the types differ. Sharing memory is handled only when both
// matrices start at the same address; M must not overlap this matrix in another way.
template <typename Real>
template <typename OtherReal>
void MatrixBase<Real>::CopyFromMat(const MatrixBase<OtherReal> &M, MatrixTransposeType trans) {
  if (static_cast<const void *>(M.Data()) == static_cast<const void *>(this->Data())) {
    // Two empty matrices both have null data and would otherwise look like a copy onto itself.
    if (M.Data() == nullptr) return;
    // Copying a matrix onto itself is a no-op; onto its own transpose, an
    // in-place transpose.
    KALDI_ASSERT(sizeof(Real) == sizeof(OtherReal) && num_rows_ == M.NumRows() &&
                 num_cols_ == M.NumCols() && stride_ == M.Stride());
    if (trans == kTrans) {
      // An in-place transpose keeps the shape, so it needs a square matrix.
      KALDI_ASSERT(num_rows_ == num_cols_);
      Transpose();
    }
    return;
  }
  if (trans == kNoTrans) {
    KALDI_ASSERT(num_rows_ == M.NumRows() && num_cols_ == M.NumCols());
    for (MatrixIndexT i = 0; i < num_rows_; i++) {
      const OtherReal *src = M.RowData(i);
      Real *dst = RowData(i);
      for (MatrixIndexT j = 0; j < num_cols_; j++) dst[j] = static_cast<Real>(src[j]);
    }
  } else {
    // Row i of the result is column i of M, so the dimensions are compared crosswise.
    KALDI_ASSERT(num_cols_ == M.NumRows() && num_rows_ == M.NumCols());
    for (MatrixIndexT i = 0; i < num_rows_; i++) {
      Real *dst = RowData(i);
      for (MatrixIndexT j = 0; j < num_cols_; j++) dst[j] = static_cast<Real>(M(j, i));
    }
  }
}

// The shape must already match; CopyToMat asserts it.
template <typename Real>
void MatrixBase<Real>::CopyFromMat(const CompressedMatrix &M) {
  M.CopyToMat(this);
}

// Reads just the lower triangle of M and mirrors each value; on the diagonal the two writes hit
// the same element.
template <typename Real>
template <typename OtherReal>
void MatrixBase<Real>::CopyFromSp(const SpMatrix<OtherReal> &M) {
  KALDI_ASSERT(num_rows_ == M.NumRows() && num_cols_ == num_rows_);
  for (MatrixIndexT i = 0; i < num_rows_; i++) {
    for (MatrixIndexT j = 0; j <= i; j++) {
      Real v = static_cast<Real>(M(i, j));
      (*this)(i, j) = v;
      (*this)(j, i) = v;
    }
  }
}

template <typename Real>
template <typename OtherReal>
void MatrixBase<Real>::CopyFromTp(const TpMatrix<OtherReal> &M, MatrixTransposeType trans) {
  KALDI_ASSERT(num_rows_ == M.NumRows() && num_cols_ == num_rows_);
  // The loop writes one triangle, so the other one has to be cleared first.
  SetZero();
  for (MatrixIndexT i = 0; i < num_rows_; i++) {
    for (MatrixIndexT j = 0; j <= i; j++) {
      if (trans == kNoTrans)
        (*this)(i, j) = static_cast<Real>(M(i, j));
      else
        (*this)(j, i) = static_cast<Real>(M(i, j));
    }
  }
}

template <typename Real>
void MatrixBase<Real>::CopyRowsFromVec(const VectorBase<Real> &rv) {
  // The explicit template argument selects the template overload. A plain call would pick this
  // non-template method again and recurse without end.
  CopyRowsFromVec<Real>(rv);
}

// The vector's length selects the meaning. For a 2 x 3 matrix, 6 elements fill it row by row and 3
// elements are repeated in both rows; other lengths raise an error.
template <typename Real>
template <typename OtherReal>
void MatrixBase<Real>::CopyRowsFromVec(const VectorBase<OtherReal> &rv) {
  if (rv.Dim() == num_rows_ * num_cols_) {
    const OtherReal *rv_data = rv.Data();
    for (MatrixIndexT r = 0; r < num_rows_; r++) {
      Real *row_data = RowData(r);
      for (MatrixIndexT c = 0; c < num_cols_; c++)
        row_data[c] = static_cast<Real>(rv_data[static_cast<size_t>(r) * num_cols_ + c]);
    }
  } else if (rv.Dim() == num_cols_) {
    for (MatrixIndexT r = 0; r < num_rows_; r++) {
      Real *row_data = RowData(r);
      for (MatrixIndexT c = 0; c < num_cols_; c++) row_data[c] = static_cast<Real>(rv(c));
    }
  } else {
    KALDI_ERR << "Wrong sized arguments";
  }
}

// The column-wise counterpart: for a 2 x 3 matrix the vector 1 to 6 gives the rows 1 3 5 and 2 4
// 6, while two elements are repeated across the three columns.
template <typename Real>
void MatrixBase<Real>::CopyColsFromVec(const VectorBase<Real> &rv) {
  if (rv.Dim() == num_rows_ * num_cols_) {
    const Real *v_inc_data = rv.Data();
    for (MatrixIndexT c = 0; c < num_cols_; c++)
      for (MatrixIndexT r = 0; r < num_rows_; r++) (*this)(r, c) = *v_inc_data++;
  } else if (rv.Dim() == num_rows_) {
    // A repeated column means that each row holds a single value, so rows can be filled in one go.
    for (MatrixIndexT r = 0; r < num_rows_; r++)
      std::fill(RowData(r), RowData(r) + num_cols_, rv(r));
  } else {
    KALDI_ERR << "Wrong size of arguments.";
  }
}

template <typename Real>
void MatrixBase<Real>::CopyColFromVec(const VectorBase<Real> &v, const MatrixIndexT col) {
  // As an unsigned number a negative col becomes very large, so one comparison rejects both ends
  // of the range.
  KALDI_ASSERT(v.Dim() == num_rows_ && static_cast<UnsignedMatrixIndexT>(col) <
                                           static_cast<UnsignedMatrixIndexT>(num_cols_));
  for (MatrixIndexT r = 0; r < num_rows_; r++) (*this)(r, col) = v(r);
}

template <typename Real>
void MatrixBase<Real>::CopyRowFromVec(const VectorBase<Real> &rv, const MatrixIndexT row) {
  KALDI_ASSERT(rv.Dim() == num_cols_ && static_cast<UnsignedMatrixIndexT>(row) <
                                            static_cast<UnsignedMatrixIndexT>(num_rows_));
  // Skips memcpy for an empty row, where the pointers may be null.
  if (num_cols_ > 0) std::memcpy(RowData(row), rv.Data(), sizeof(Real) * num_cols_);
}

// Elements off the diagonal keep their values.
template <typename Real>
void MatrixBase<Real>::CopyDiagFromVec(const VectorBase<Real> &rv) {
  KALDI_ASSERT(rv.Dim() == std::min(num_cols_, num_rows_));
  for (MatrixIndexT i = 0; i < rv.Dim(); i++) (*this)(i, i) = rv(i);
}

// Row r becomes row indices[r] of src, or zeros for a negative index, so {2, -1} gives row 2 and
// then a zero row. indices needs one entry per row of this matrix. Repeated indices are fine, but
// src must be a different matrix, because rows are overwritten along the way.
template <typename Real>
void MatrixBase<Real>::CopyRows(const MatrixBase<Real> &src, const MatrixIndexT *indices) {
  KALDI_ASSERT(NumCols() == src.NumCols());
  for (MatrixIndexT r = 0; r < num_rows_; r++) {
    MatrixIndexT index = indices[r];
    if (index < 0) {
      std::memset(RowData(r), 0, sizeof(Real) * num_cols_);
    } else {
      KALDI_ASSERT(index < src.NumRows());
      std::memcpy(RowData(r), src.RowData(index), sizeof(Real) * num_cols_);
    }
  }
}

// Like CopyRows but for columns; indices needs one entry per column of this matrix, and a negative
// one gives a zero column.
template <typename Real>
void MatrixBase<Real>::CopyCols(const MatrixBase<Real> &src, const MatrixIndexT *indices) {
  KALDI_ASSERT(NumRows() == src.NumRows());
  for (MatrixIndexT r = 0; r < num_rows_; r++) {
    Real *dst = RowData(r);
    const Real *s = src.RowData(r);
    for (MatrixIndexT c = 0; c < num_cols_; c++) {
      KALDI_ASSERT(indices[c] < src.NumCols());
      dst[c] = (indices[c] < 0 ? 0 : s[indices[c]]);
    }
  }
}

// Adds alpha times the chosen source rows. A negative index leaves its row unchanged, where
// CopyRows would clear it.
template <typename Real>
void MatrixBase<Real>::AddRows(Real alpha, const MatrixBase<Real> &src,
                               const MatrixIndexT *indexes) {
  KALDI_ASSERT(NumCols() == src.NumCols());
  for (MatrixIndexT r = 0; r < num_rows_; r++) {
    MatrixIndexT index = indexes[r];
    if (index < 0) continue;
    KALDI_ASSERT(index < src.NumRows());
    cblas_Xaxpy(num_cols_, alpha, src.RowData(index), 1, RowData(r), 1);
  }
}

// Adds the chosen source columns without a scale factor; a negative index adds nothing to its
// column.
template <typename Real>
void MatrixBase<Real>::AddCols(const MatrixBase<Real> &src, const MatrixIndexT *indices) {
  KALDI_ASSERT(NumRows() == src.NumRows());
  for (MatrixIndexT r = 0; r < num_rows_; r++) {
    Real *dst = RowData(r);
    const Real *s = src.RowData(r);
    for (MatrixIndexT c = 0; c < num_cols_; c++) {
      KALDI_ASSERT(indices[c] < src.NumCols());
      if (indices[c] >= 0) dst[c] += s[indices[c]];
    }
  }
}

// Takes the part below the diagonal as the truth and overwrites the part above it. SymAddMat2 uses
// this to complete its result.
template <typename Real>
void MatrixBase<Real>::CopyLowerToUpper() {
  KALDI_ASSERT(num_rows_ == num_cols_);
  for (MatrixIndexT i = 0; i < num_rows_; i++)
    for (MatrixIndexT j = 0; j < i; j++) (*this)(j, i) = (*this)(i, j);
}

template <typename Real>
void MatrixBase<Real>::CopyUpperToLower() {
  KALDI_ASSERT(num_rows_ == num_cols_);
  for (MatrixIndexT i = 0; i < num_rows_; i++)
    for (MatrixIndexT j = 0; j < i; j++) (*this)(i, j) = (*this)(j, i);
}

template <typename Real>
Real MatrixBase<Real>::Sum() const {
  // Summed in double, so that many small float terms are not lost next to a large partial sum.
  double sum = 0.0;
  for (MatrixIndexT i = 0; i < num_rows_; i++)
    for (MatrixIndexT j = 0; j < num_cols_; j++) sum += (*this)(i, j);
  return static_cast<Real>(sum);
}

// With check_square false a rectangular matrix is accepted and the sum runs over the shorter
// dimension.
template <typename Real>
Real MatrixBase<Real>::Trace(bool check_square) const {
  KALDI_ASSERT(!check_square || num_rows_ == num_cols_);
  Real ans = 0.0;
  for (MatrixIndexT r = 0; r < std::min(num_rows_, num_cols_); r++) ans += (*this)(r, r);
  return ans;
}

template <typename Real>
Real MatrixBase<Real>::Max() const {
  // An empty matrix has no maximum, and the first element is the start value, so a matrix of
  // negative numbers gives the right answer.
  KALDI_ASSERT(num_rows_ > 0 && num_cols_ > 0);
  Real ans = (*this)(0, 0);
  for (MatrixIndexT r = 0; r < num_rows_; r++)
    for (MatrixIndexT c = 0; c < num_cols_; c++) ans = std::max(ans, (*this)(r, c));
  return ans;
}

template <typename Real>
Real MatrixBase<Real>::Min() const {
  KALDI_ASSERT(num_rows_ > 0 && num_cols_ > 0);
  Real ans = (*this)(0, 0);
  for (MatrixIndexT r = 0; r < num_rows_; r++)
    for (MatrixIndexT c = 0; c < num_cols_; c++) ans = std::min(ans, (*this)(r, c));
  return ans;
}

template <typename Real>
Real MatrixBase<Real>::FrobeniusNorm() const {
  double sum = 0.0;
  for (MatrixIndexT r = 0; r < num_rows_; r++)
    for (MatrixIndexT c = 0; c < num_cols_; c++) sum += (*this)(r, c) * (*this)(r, c);
  return static_cast<Real>(std::sqrt(sum));
}

// Compares the largest distance from the unit matrix with cutoff. Being square is not required,
// and an empty matrix passes for a cutoff of zero or more.
template <typename Real>
bool MatrixBase<Real>::IsUnit(Real cutoff) const {
  Real bad_max = 0.0;
  for (MatrixIndexT i = 0; i < num_rows_; i++)
    for (MatrixIndexT j = 0; j < num_cols_; j++)
      bad_max =
          std::max(bad_max, static_cast<Real>(std::abs((*this)(i, j) - (i == j ? 1.0 : 0.0))));
  return bad_max <= cutoff;
}

template <typename Real>
bool MatrixBase<Real>::IsZero(Real cutoff) const {
  Real largest = 0.0;
  for (MatrixIndexT i = 0; i < num_rows_; i++)
    for (MatrixIndexT j = 0; j < num_cols_; j++)
      largest = std::max(largest, static_cast<Real>(std::abs((*this)(i, j))));
  return largest <= cutoff;
}

// Splits each mirrored pair into a symmetric and an antisymmetric half and compares their total
// sizes, so the cutoff is relative to the scale of the matrix.
template <typename Real>
bool MatrixBase<Real>::IsSymmetric(Real cutoff) const {
  if (num_rows_ != num_cols_) return false;
  Real bad_sum = 0.0, good_sum = 0.0;
  for (MatrixIndexT i = 0; i < num_rows_; i++) {
    for (MatrixIndexT j = 0; j < i; j++) {
      // For 3 and 1 the average is 2 and the half difference 1, so this pair alone would need a
      // cutoff of at least 0.5.
      Real a = (*this)(i, j), b = (*this)(j, i), avg = 0.5 * (a + b), diff = 0.5 * (a - b);
      good_sum += std::abs(avg);
      bad_sum += std::abs(diff);
    }
    good_sum += std::abs((*this)(i, i));
  }
  // Written as a negation of "greater than", so a matrix of zeros, where both sums are 0, counts
  // as symmetric.
  return !(bad_sum > good_sum * cutoff);
}

// The norm of the difference may be at most tol times the norm of this matrix. The norm of other
// plays no part, so swapping the two can change the answer.
template <typename Real>
bool MatrixBase<Real>::ApproxEqual(const MatrixBase<Real> &other, float tol) const {
  if (num_rows_ != other.num_rows_ || num_cols_ != other.num_cols_)
    KALDI_ERR << "ApproxEqual: size mismatch.";
  Matrix<Real> tmp(*this);
  tmp.AddMat(-1.0, other);
  return tmp.FrobeniusNorm() <= static_cast<Real>(tol) * this->FrobeniusNorm();
}

// Exact comparison without a tolerance; a NaN makes matrices differ, even from themselves. A size
// mismatch is an error, not false.
template <typename Real>
bool MatrixBase<Real>::Equal(const MatrixBase<Real> &other) const {
  if (num_rows_ != other.num_rows_ || num_cols_ != other.num_cols_)
    KALDI_ERR << "Equal: size mismatch.";
  for (MatrixIndexT i = 0; i < num_rows_; i++)
    for (MatrixIndexT j = 0; j < num_cols_; j++)
      if ((*this)(i, j) != other(i, j)) return false;
  return true;
}

// Runs body once per element with r, c and row in scope and x as a reference to the element, so
// assigning to x changes the matrix. The body is one macro argument: a comma in it must be inside
// parentheses, as braces do not protect it.
#define KALDI_ELEMENTWISE(body)                    \
  for (MatrixIndexT r = 0; r < num_rows_; r++) {   \
    Real *row = RowData(r);                        \
    for (MatrixIndexT c = 0; c < num_cols_; c++) { \
      Real &x = row[c];                            \
      body;                                        \
    }                                              \
  }

template <typename Real>
void MatrixBase<Real>::MulElements(const MatrixBase<Real> &a) {
  KALDI_ASSERT(a.NumRows() == num_rows_ && a.NumCols() == num_cols_);
  KALDI_ELEMENTWISE(x *= a(r, c))
}

// Follows floating-point division: a zero divisor gives an infinity or a NaN and raises no error.
template <typename Real>
void MatrixBase<Real>::DivElements(const MatrixBase<Real> &a) {
  KALDI_ASSERT(a.NumRows() == num_rows_ && a.NumCols() == num_cols_);
  KALDI_ELEMENTWISE(x /= a(r, c))
}

// Keeps the larger element of the two matrices at each position, unlike the overload without
// arguments, which returns a single value.
template <typename Real>
void MatrixBase<Real>::Max(const MatrixBase<Real> &A) {
  KALDI_ASSERT(A.NumRows() == NumRows() && A.NumCols() == NumCols());
  KALDI_ELEMENTWISE(x = std::max(x, A(r, c)))
}

template <typename Real>
void MatrixBase<Real>::Min(const MatrixBase<Real> &A) {
  KALDI_ASSERT(A.NumRows() == NumRows() && A.NumCols() == NumCols());
  KALDI_ELEMENTWISE(x = std::min(x, A(r, c)))
}

template <typename Real>
void MatrixBase<Real>::Scale(Real alpha) {
  // Scaling by one changes nothing, so methods that apply a beta of 1 through Scale pay nothing
  // for it.
  if (alpha == 1.0) return;
  for (MatrixIndexT r = 0; r < num_rows_; r++) cblas_Xscal(num_cols_, alpha, RowData(r), 1);
}

// Multiplies column c by scale(c), the same as a product with a diagonal matrix on the right.
template <typename Real>
void MatrixBase<Real>::MulColsVec(const VectorBase<Real> &scale) {
  KALDI_ASSERT(scale.Dim() == num_cols_);
  KALDI_ELEMENTWISE(x *= scale(c))
}

// Multiplies row r by scale(r), a diagonal matrix on the left. A row is contiguous and has one
// factor, so BLAS can do it whole.
template <typename Real>
void MatrixBase<Real>::MulRowsVec(const VectorBase<Real> &scale) {
  KALDI_ASSERT(scale.Dim() == num_rows_);
  for (MatrixIndexT r = 0; r < num_rows_; r++) cblas_Xscal(num_cols_, scale(r), RowData(r), 1);
}

template <typename Real>
void MatrixBase<Real>::Add(const Real alpha) {
  KALDI_ELEMENTWISE(x += alpha)
}

template <typename Real>
void MatrixBase<Real>::AddToDiag(const Real alpha) {
  for (MatrixIndexT i = 0; i < std::min(num_rows_, num_cols_); i++) (*this)(i, i) += alpha;
}

// Takes the reciprocal of the individual elements, which is not the matrix inverse that Invert
// computes; a zero becomes an infinity.
template <typename Real>
void MatrixBase<Real>::InvertElements() {
  KALDI_ELEMENTWISE(x = static_cast<Real>(1.0 / x))
}

// Computes this += alpha * op(A). Adding the matrix to itself is treated apart, because the
// transposed form would read elements that it has already changed.
template <typename Real>
void MatrixBase<Real>::AddMat(const Real alpha, const MatrixBase<Real> &A,
                              MatrixTransposeType transA) {
  if (&A == this) {
    if (transA == kNoTrans) {
      // M + alpha * M is (1 + alpha) * M.
      Scale(alpha + 1.0);
    } else {
      KALDI_ASSERT(num_rows_ == num_cols_ && "AddMat: adding to self (transposed): not symmetric.");
      for (MatrixIndexT r = 0; r < num_rows_; r++) {
        for (MatrixIndexT c = 0; c < r; c++) {
          // Both partners are read before either is written. With alpha 2, lower 2 and upper 5
          // become 2 + 10 = 12 and 5 + 4 = 9.
          Real lower = (*this)(r, c), upper = (*this)(c, r);
          (*this)(r, c) = lower + alpha * upper;
          (*this)(c, r) = upper + alpha * lower;
        }
        (*this)(r, r) *= (1.0 + alpha);
      }
    }
    return;
  }
  if (transA == kNoTrans) {
    KALDI_ASSERT(A.num_rows_ == num_rows_ && A.num_cols_ == num_cols_);
    if (num_rows_ == 0) return;
    for (MatrixIndexT r = 0; r < num_rows_; r++)
      cblas_Xaxpy(num_cols_, alpha, A.RowData(r), 1, RowData(r), 1);
  } else {
    KALDI_ASSERT(A.num_cols_ == num_rows_ && A.num_rows_ == num_cols_);
    if (num_rows_ == 0) return;
    // Column r of A starts r elements into its data and moves on by the stride, so no transposed
    // copy is needed.
    for (MatrixIndexT r = 0; r < num_rows_; r++)
      cblas_Xaxpy(num_cols_, alpha, A.Data() + r, A.stride_, RowData(r), 1);
  }
}

// General form of this += alpha * a * rb^T for vectors of the other precision. They are converted
// one element at a time, since the BLAS routine wants a single type.
template <typename Real>
template <typename OtherReal>
void MatrixBase<Real>::AddVecVec(const Real alpha, const VectorBase<OtherReal> &a,
                                 const VectorBase<OtherReal> &rb) {
  KALDI_ASSERT(a.Dim() == num_rows_ && rb.Dim() == num_cols_);
  if (num_rows_ == 0) return;
  for (MatrixIndexT r = 0; r < num_rows_; r++) {
    Real *row = RowData(r);
    Real scale = alpha * static_cast<Real>(a(r));
    for (MatrixIndexT c = 0; c < num_cols_; c++) row[c] += scale * static_cast<Real>(rb(c));
  }
}

// When the types agree, the BLAS rank-one update does the work of the general loop.
template <>
template <>
void MatrixBase<float>::AddVecVec(const float alpha, const VectorBase<float> &a,
                                  const VectorBase<float> &rb) {
  KALDI_ASSERT(a.Dim() == num_rows_ && rb.Dim() == num_cols_);
  // An empty matrix has stride 0, which BLAS does not accept as a leading dimension.
  if (num_rows_ == 0 || num_cols_ == 0) return;
  cblas_Xger(a.Dim(), rb.Dim(), alpha, a.Data(), 1, rb.Data(), 1, data_, stride_);
}

template <>
template <>
void MatrixBase<double>::AddVecVec(const double alpha, const VectorBase<double> &a,
                                   const VectorBase<double> &rb) {
  KALDI_ASSERT(a.Dim() == num_rows_ && rb.Dim() == num_cols_);
  if (num_rows_ == 0 || num_cols_ == 0) return;
  cblas_Xger(a.Dim(), rb.Dim(), alpha, a.Data(), 1, rb.Data(), 1, data_, stride_);
}

// Adds alpha * v to each row, so v needs one element per column: with alpha 1, v = {1, 2} adds 1
// to column 0 and 2 to column 1.
template <typename Real>
template <typename OtherReal>
void MatrixBase<Real>::AddVecToRows(const Real alpha, const VectorBase<OtherReal> &v) {
  KALDI_ASSERT(v.Dim() == num_cols_);
  const OtherReal *vdata = v.Data();
  KALDI_ELEMENTWISE(x += alpha * static_cast<Real>(vdata[c]))
}

// Adds alpha * v to each column: row r is raised by the single amount alpha * v(r).
template <typename Real>
template <typename OtherReal>
void MatrixBase<Real>::AddVecToCols(const Real alpha, const VectorBase<OtherReal> &v) {
  KALDI_ASSERT(v.Dim() == num_rows_);
  const OtherReal *vdata = v.Data();
  KALDI_ELEMENTWISE(x += alpha * static_cast<Real>(vdata[r]))
}

// Sets this = alpha * op(A) * op(B) + beta * this. The other products with packed matrices expand
// their argument and end up here.
template <typename Real>
void MatrixBase<Real>::AddMatMat(const Real alpha, const MatrixBase<Real> &A,
                                 MatrixTransposeType transA, const MatrixBase<Real> &B,
                                 MatrixTransposeType transB, const Real beta) {
  // For each choice of transposes the inner dimensions have to agree and the outer ones have to
  // match this matrix. BLAS is not given the size of B, so a mismatch would go unnoticed there.
  KALDI_ASSERT((transA == kNoTrans && transB == kNoTrans && A.num_cols_ == B.num_rows_ &&
                A.num_rows_ == num_rows_ && B.num_cols_ == num_cols_) ||
               (transA == kTrans && transB == kNoTrans && A.num_rows_ == B.num_rows_ &&
                A.num_cols_ == num_rows_ && B.num_cols_ == num_cols_) ||
               (transA == kNoTrans && transB == kTrans && A.num_cols_ == B.num_cols_ &&
                A.num_rows_ == num_rows_ && B.num_rows_ == num_cols_) ||
               (transA == kTrans && transB == kTrans && A.num_rows_ == B.num_cols_ &&
                A.num_cols_ == num_rows_ && B.num_rows_ == num_cols_));
  // The product is written while A and B are still being read, so neither may be the destination.
  KALDI_ASSERT(&A != this && &B != this);
  if (num_rows_ == 0 || num_cols_ == 0) return;
  MatrixIndexT inner = (transA == kNoTrans ? A.num_cols_ : A.num_rows_);
  // A sum over nothing is zero, so only the beta term is left.
  if (inner == 0) {
    Scale(beta);
    return;
  }
  cblas_Xgemm(alpha, transA, A.data_, A.num_rows_, A.num_cols_, A.stride_, transB, B.data_,
              B.stride_, beta, data_, num_rows_, num_cols_, stride_);
}

template <typename Real>
void MatrixBase<Real>::AddSpMat(const Real alpha, const SpMatrix<Real> &A,
                                const MatrixBase<Real> &B, MatrixTransposeType transB,
                                const Real beta) {
  // Unpacks the symmetric matrix into a full temporary; the cost is that of a full product plus
  // the memory for the copy.
  Matrix<Real> M(A);
  AddMatMat(alpha, M, kNoTrans, B, transB, beta);
}

template <typename Real>
void MatrixBase<Real>::AddMatSp(const Real alpha, const MatrixBase<Real> &A,
                                MatrixTransposeType transA, const SpMatrix<Real> &B,
                                const Real beta) {
  Matrix<Real> M(B);
  AddMatMat(alpha, A, transA, M, kNoTrans, beta);
}

template <typename Real>
void MatrixBase<Real>::AddTpMat(const Real alpha, const TpMatrix<Real> &A,
                                MatrixTransposeType transA, const MatrixBase<Real> &B,
                                MatrixTransposeType transB, const Real beta) {
  // The temporary has zeros in the other triangle, and transA is applied by the product, not while
  // unpacking.
  Matrix<Real> M(A);
  AddMatMat(alpha, M, transA, B, transB, beta);
}

// Sets this = alpha * diag(v) * op(M) + beta * this without building the diagonal matrix. M should
// be another matrix, since the scaling by beta happens before M is read.
template <typename Real>
void MatrixBase<Real>::AddDiagVecMat(const Real alpha, const VectorBase<Real> &v,
                                     const MatrixBase<Real> &M, MatrixTransposeType transM,
                                     Real beta) {
  if (beta != 1.0) this->Scale(beta);
  if (transM == kNoTrans) {
    KALDI_ASSERT(SameDim(*this, M));
  } else {
    KALDI_ASSERT(M.NumRows() == NumCols() && M.NumCols() == NumRows());
  }
  KALDI_ASSERT(v.Dim() == this->NumRows());
  for (MatrixIndexT r = 0; r < num_rows_; r++) {
    Real *row = RowData(r);
    // v(r) belongs to a whole row, so the factor is worked out once per row.
    Real scale = alpha * v(r);
    for (MatrixIndexT c = 0; c < num_cols_; c++)
      row[c] += scale * (transM == kNoTrans ? M(r, c) : M(c, r));
  }
}

// The mirror image of AddDiagVecMat: the diagonal matrix is on the right, so v(c) scales column c
// of op(M) and v needs one element per column.
template <typename Real>
void MatrixBase<Real>::AddMatDiagVec(const Real alpha, const MatrixBase<Real> &M,
                                     MatrixTransposeType transM, VectorBase<Real> &v, Real beta) {
  if (beta != 1.0) this->Scale(beta);
  if (transM == kNoTrans) {
    KALDI_ASSERT(SameDim(*this, M));
  } else {
    KALDI_ASSERT(M.NumRows() == NumCols() && M.NumCols() == NumRows());
  }
  KALDI_ASSERT(v.Dim() == this->NumCols());
  for (MatrixIndexT r = 0; r < num_rows_; r++) {
    Real *row = RowData(r);
    for (MatrixIndexT c = 0; c < num_cols_; c++)
      row[c] += alpha * v(c) * (transM == kNoTrans ? M(r, c) : M(c, r));
  }
}

// Element-wise product, not a matrix product. The old value is read even when beta is 0, so the
// matrix must hold defined numbers beforehand.
template <typename Real>
void MatrixBase<Real>::AddMatMatElements(const Real alpha, const MatrixBase<Real> &A,
                                         const MatrixBase<Real> &B, const Real beta) {
  KALDI_ASSERT(A.NumRows() == B.NumRows() && A.NumCols() == B.NumCols());
  KALDI_ASSERT(A.NumRows() == NumRows() && A.NumCols() == NumCols());
  KALDI_ELEMENTWISE(x = alpha * A(r, c) * B(r, c) + beta * x)
}

// Sets this = alpha * op(A) * op(A)^T + beta * this. With kNoTrans the products are between rows
// of A, with kTrans between its columns.
template <typename Real>
void MatrixBase<Real>::SymAddMat2(const Real alpha, const MatrixBase<Real> &A,
                                  MatrixTransposeType transA, Real beta) {
  KALDI_ASSERT(num_rows_ == num_cols_ && ((transA == kNoTrans && A.num_rows_ == num_rows_) ||
                                          (transA == kTrans && A.num_cols_ == num_cols_)));
  KALDI_ASSERT(A.data_ != data_);
  if (num_rows_ == 0) return;
  MatrixIndexT A_other_dim = (transA == kNoTrans ? A.num_cols_ : A.num_rows_);
  cblas_Xsyrk(transA, num_rows_, A_other_dim, alpha, A.Data(), A.Stride(), beta, this->data_,
              this->stride_);
  // The BLAS call updates the lower triangle alone. Mirroring it makes the result symmetric, and
  // whatever was above the diagonal before is dropped.
  CopyLowerToUpper();
}

template <typename Real>
void MatrixBase<Real>::ApplyFloor(Real floor_val) {
  KALDI_ELEMENTWISE(x = (x < floor_val ? floor_val : x))
}

template <typename Real>
void MatrixBase<Real>::ApplyCeiling(Real ceiling_val) {
  KALDI_ELEMENTWISE(x = (x > ceiling_val ? ceiling_val : x))
}

// Row(i) is a view of the matrix memory, so the vector method changes the matrix itself. The power
// and exponential methods work the same way.
template <typename Real>
void MatrixBase<Real>::ApplyLog() {
  for (MatrixIndexT i = 0; i < num_rows_; i++) Row(i).ApplyLog();
}

template <typename Real>
void MatrixBase<Real>::ApplyExp() {
  for (MatrixIndexT i = 0; i < num_rows_; i++) Row(i).ApplyExp();
}

template <typename Real>
void MatrixBase<Real>::ApplyPow(Real power) {
  for (MatrixIndexT i = 0; i < num_rows_; i++) Row(i).ApplyPow(power);
}

template <typename Real>
void MatrixBase<Real>::ApplyPowAbs(Real power, bool include_sign) {
  for (MatrixIndexT i = 0; i < num_rows_; i++) Row(i).ApplyPowAbs(power, include_sign);
}

// Positive elements become 1 and the rest 0; zero itself gives 0.
template <typename Real>
void MatrixBase<Real>::ApplyHeaviside() {
  KALDI_ELEMENTWISE(x = (x > 0 ? 1.0 : 0.0))
}

template <typename Real>
void MatrixBase<Real>::ApplyAbs() {
  KALDI_ELEMENTWISE(x = std::abs(x))
}

template <typename Real>
void MatrixBase<Real>::Sigmoid(const MatrixBase<Real> &src) {
  KALDI_ASSERT(SameDim(*this, src));
  for (MatrixIndexT r = 0; r < num_rows_; r++) Row(r).Sigmoid(src.Row(r));
}

template <typename Real>
void MatrixBase<Real>::Tanh(const MatrixBase<Real> &src) {
  KALDI_ASSERT(SameDim(*this, src));
  for (MatrixIndexT r = 0; r < num_rows_; r++) Row(r).Tanh(src.Row(r));
}

// Computes log(1 + exp(v)), a smooth form of max(0, v): v = 0 gives about 0.693. Returning v for
// large inputs also keeps the exponential from overflowing.
template <typename Real>
void MatrixBase<Real>::SoftHinge(const MatrixBase<Real> &src) {
  KALDI_ASSERT(SameDim(*this, src));
  KALDI_ELEMENTWISE({
    Real v = src(r, c);
    // Past 10 the correction term is below float resolution.
    x = (v > 10.0 ? v : Log1p(Exp(v)));
  })
}

// value holds the outputs of the sigmoid, not its inputs, because the slope is y * (1 - y) in
// terms of the output y. An output of 0.5 passes on a quarter of diff.
template <typename Real>
void MatrixBase<Real>::DiffSigmoid(const MatrixBase<Real> &value, const MatrixBase<Real> &diff) {
  KALDI_ASSERT(SameDim(*this, value) && SameDim(*this, diff));
  KALDI_ELEMENTWISE({
    Real v = value(r, c);
    x = diff(r, c) * v * (1.0 - v);
  })
}

// Like DiffSigmoid, value is the output of the function, here with slope 1 - y * y: an output of
// 0.5 passes on 0.75 of diff.
template <typename Real>
void MatrixBase<Real>::DiffTanh(const MatrixBase<Real> &value, const MatrixBase<Real> &diff) {
  KALDI_ASSERT(SameDim(*this, value) && SameDim(*this, diff));
  KALDI_ELEMENTWISE({
    Real v = value(r, c);
    x = diff(r, c) * (1.0 - v * v);
  })
}

// Replaces each run of neighbouring source columns by its p-norm. With 6 source columns and 2
// here, the group size is 3 and column 1 covers source columns 3 to 5. This matrix needs at least
// one column, as its count is a divisor.
template <typename Real>
void MatrixBase<Real>::GroupPnorm(const MatrixBase<Real> &src, Real power) {
  KALDI_ASSERT(src.NumCols() % this->NumCols() == 0 && src.NumRows() == this->NumRows());
  MatrixIndexT group_size = src.NumCols() / this->NumCols();
  for (MatrixIndexT i = 0; i < num_rows_; i++)
    for (MatrixIndexT j = 0; j < num_cols_; j++)
      (*this)(i, j) = src.Row(i).Range(j * group_size, group_size).Norm(power);
}

template <typename Real>
void MatrixBase<Real>::GroupMax(const MatrixBase<Real> &src) {
  KALDI_ASSERT(src.NumCols() % this->NumCols() == 0 && src.NumRows() == this->NumRows());
  MatrixIndexT group_size = src.NumCols() / this->NumCols();
  for (MatrixIndexT i = 0; i < num_rows_; i++) {
    const Real *src_row = src.RowData(i);
    for (MatrixIndexT j = 0; j < num_cols_; j++) {
      // Starts below any finite number, so a group of negative values gives its true maximum and
      // not 0.
      Real max_val = -std::numeric_limits<Real>::infinity();
      for (MatrixIndexT k = 0; k < group_size; k++)
        max_val = std::max(max_val, src_row[j * group_size + k]);
      (*this)(i, j) = max_val;
    }
  }
}

// Copies a source row into the view of the row here and normalises it in place, so rows are
// treated independently and the change goes straight into this matrix.
template <typename Real>
void MatrixBase<Real>::SoftMaxPerRow(const MatrixBase<Real> &src) {
  KALDI_ASSERT(SameDim(*this, src));
  for (MatrixIndexT r = 0; r < num_rows_; r++) {
    SubVector<Real> row(*this, r);
    row.CopyFromVec(src.Row(r));
    row.ApplySoftMax();
  }
}

// The same steps as SoftMaxPerRow, but the rows end up holding logs of the probabilities.
template <typename Real>
void MatrixBase<Real>::LogSoftMaxPerRow(const MatrixBase<Real> &src) {
  KALDI_ASSERT(SameDim(*this, src));
  for (MatrixIndexT r = 0; r < num_rows_; r++) {
    SubVector<Real> row(*this, r);
    row.CopyFromVec(src.Row(r));
    row.ApplyLogSoftMax();
  }
}

// Finds the inverse, the log of the absolute determinant and its sign in one elimination. Either
// pointer may be null. This matrix is written only at the very end, so it keeps its values when it
// is singular or when inverse_needed is false.
template <typename Real>
void MatrixBase<Real>::Invert(Real *log_det, Real *det_sign, bool inverse_needed) {
  KALDI_ASSERT(num_rows_ == num_cols_);
  const MatrixIndexT n = num_rows_;
  // The determinant of an empty matrix is 1, so its log is 0.
  if (n == 0) {
    if (det_sign) *det_sign = 1;
    if (log_det) *log_det = 0.0;
    return;
  }
  // Gauss-Jordan elimination with partial pivoting, in double precision.
  std::vector<double> a(static_cast<size_t>(n) * n), inv(static_cast<size_t>(n) * n, 0.0);
  // a is the working copy and inv starts as the unit matrix. The same row operations go to both,
  // so when a has become the unit matrix, inv is the inverse.
  for (MatrixIndexT i = 0; i < n; i++) {
    for (MatrixIndexT j = 0; j < n; j++) a[i * n + j] = (*this)(i, j);
    inv[i * n + i] = 1.0;
  }
  double log_abs_det = 0.0;
  int sign = 1;
  for (MatrixIndexT col = 0; col < n; col++) {
    MatrixIndexT pivot = col;
    // Takes the largest absolute value on or below the diagonal, which avoids dividing by a tiny
    // pivot and so limits rounding errors.
    for (MatrixIndexT r = col + 1; r < n; r++)
      if (std::abs(a[r * n + col]) > std::abs(a[pivot * n + col])) pivot = r;
    double p = a[pivot * n + col];
    // The largest candidate is zero, so the column has no pivot and the determinant is 0. The
    // outputs are set before the error is raised.
    if (p == 0.0) {
      if (det_sign) *det_sign = 0;
      if (log_det) *log_det = -std::numeric_limits<Real>::infinity();
      if (inverse_needed) KALDI_ERR << "Cannot invert: matrix is singular";
      return;
    }
    if (pivot != col) {
      for (MatrixIndexT j = 0; j < n; j++) {
        std::swap(a[pivot * n + j], a[col * n + j]);
        std::swap(inv[pivot * n + j], inv[col * n + j]);
      }
      // Swapping two rows negates the determinant.
      sign = -sign;
    }
    if (p < 0) sign = -sign;
    // The determinant is the product of the pivots, kept as a sum of logs so that it cannot
    // overflow. For rows (0, 2) and (3, 0) the rows are swapped, the pivots are 3 and 2, and the
    // result is log 6 with sign -1.
    log_abs_det += std::log(std::abs(p));
    double inv_p = 1.0 / p;
    for (MatrixIndexT j = 0; j < n; j++) {
      a[col * n + j] *= inv_p;
      inv[col * n + j] *= inv_p;
    }
    // Clears the column above the pivot as well as below it, so no back substitution is needed
    // afterwards.
    for (MatrixIndexT r = 0; r < n; r++) {
      if (r == col) continue;
      double f = a[r * n + col];
      if (f == 0.0) continue;
      for (MatrixIndexT j = 0; j < n; j++) {
        a[r * n + j] -= f * a[col * n + j];
        inv[r * n + j] -= f * inv[col * n + j];
      }
    }
  }
  if (det_sign) *det_sign = sign;
  if (log_det) *log_det = static_cast<Real>(log_abs_det);
  if (inverse_needed) {
    for (MatrixIndexT i = 0; i < n; i++)
      for (MatrixIndexT j = 0; j < n; j++) (*this)(i, j) = static_cast<Real>(inv[i * n + j]);
  }
}

// Swaps each element below the diagonal with its mirror image. The shape cannot change here; the
// Matrix version handles other shapes.
template <typename Real>
void MatrixBase<Real>::Transpose() {
  KALDI_ASSERT(num_rows_ == num_cols_);
  for (MatrixIndexT i = 1; i < num_rows_; i++)
    for (MatrixIndexT j = 0; j < i; j++) std::swap((*this)(i, j), (*this)(j, i));
}

template <typename Real>
void MatrixBase<Real>::Write(std::ostream &os, bool binary) const {
  if (!os.good()) KALDI_ERR << "Failed to write matrix to stream: stream not good";
  if (binary) {
    // The token records the precision, so that Read can tell a float matrix from a double one and
    // convert.
    std::string my_token = (sizeof(Real) == 4 ? "FM" : "DM");
    WriteToken(os, binary, my_token);
    int32 rows = this->num_rows_;
    int32 cols = this->num_cols_;
    WriteBasicType(os, binary, rows);
    WriteBasicType(os, binary, cols);
    // Both branches give the same bytes: rows follow one another without padding, whatever stride
    // the matrix has in memory.
    if (Stride() == NumCols()) {
      os.write(reinterpret_cast<const char *>(Data()),
               sizeof(Real) * static_cast<size_t>(rows) * static_cast<size_t>(cols));
    } else {
      for (MatrixIndexT i = 0; i < rows; i++)
        os.write(reinterpret_cast<const char *>(RowData(i)), sizeof(Real) * cols);
    }
    if (!os.good()) KALDI_ERR << "Failed to write matrix to stream";
  } else {
    // Text form. A 2 x 2 matrix is written as an opening bracket, then one indented line per row,
    // with the closing bracket after the last number. Digits follow the precision set on the
    // stream.
    if (num_cols_ == 0) {
      os << " [ ]\n";
    } else {
      os << " [";
      for (MatrixIndexT i = 0; i < num_rows_; i++) {
        os << "\n  ";
        for (MatrixIndexT j = 0; j < num_cols_; j++) os << (*this)(i, j) << " ";
      }
      os << "]\n";
    }
  }
}

// This class cannot change its size, so the data goes into a temporary first and must have the
// same shape. If reading or the check fails, this matrix is unchanged.
template <typename Real>
void MatrixBase<Real>::Read(std::istream &is, bool binary, bool add) {
  Matrix<Real> tmp;
  tmp.Read(is, binary, false);
  if (tmp.NumRows() != NumRows() || tmp.NumCols() != NumCols()) {
    KALDI_ERR << "MatrixBase::Read, size mismatch " << NumRows() << " x " << NumCols() << " versus "
              << tmp.NumRows() << " x " << tmp.NumCols();
  }
  if (add)
    AddMat(1.0, tmp);
  else
    CopyFromMat(tmp);
}

template <typename Real>
Matrix<Real>::Matrix(const Matrix<Real> &M) : MatrixBase<Real>() {
  // The memory is left unset because the copy that follows writes every element.
  Resize(M.num_rows_, M.num_cols_, kUndefined);
  this->CopyFromMat(M);
}

// With kTrans the new matrix gets the swapped dimensions before the copy, since CopyFromMat checks
// the shape and does not resize.
template <typename Real>
Matrix<Real>::Matrix(const MatrixBase<Real> &M, MatrixTransposeType trans) : MatrixBase<Real>() {
  if (trans == kNoTrans) {
    Resize(M.NumRows(), M.NumCols(), kUndefined);
    this->CopyFromMat(M);
  } else {
    Resize(M.NumCols(), M.NumRows(), kUndefined);
    this->CopyFromMat(M, kTrans);
  }
}

// The same steps for a source of the other precision, with the conversion done in CopyFromMat.
template <typename Real>
template <typename OtherReal>
Matrix<Real>::Matrix(const MatrixBase<OtherReal> &M, MatrixTransposeType trans)
    : MatrixBase<Real>() {
  if (trans == kNoTrans) {
    Resize(M.NumRows(), M.NumCols(), kUndefined);
    this->CopyFromMat(M);
  } else {
    Resize(M.NumCols(), M.NumRows(), kUndefined);
    this->CopyFromMat(M, kTrans);
  }
}

template <typename Real>
Matrix<Real>::Matrix(const CompressedMatrix &C) : MatrixBase<Real>() {
  Resize(C.NumRows(), C.NumCols(), kUndefined);
  C.CopyToMat(this);
}

// Allocates without freeing, so earlier memory must have been released, as Resize does through
// Destroy. The new elements are not initialised.
template <typename Real>
void Matrix<Real>::Init(const MatrixIndexT rows, const MatrixIndexT cols,
                        const MatrixStrideType stride_type) {
  // The product is taken in 64 bits so that it cannot wrap to 0. A matrix with just one zero
  // dimension is refused: empty means 0 x 0.
  if (rows * static_cast<int64>(cols) == 0) {
    KALDI_ASSERT(rows == 0 && cols == 0);
    this->num_rows_ = 0;
    this->num_cols_ = 0;
    this->stride_ = 0;
    this->data_ = nullptr;
    return;
  }
  KALDI_ASSERT(rows > 0 && cols > 0);
  // Rows start on 16-byte boundaries unless packing is asked for.
  MatrixIndexT skip = 0, stride = cols;
  if (stride_type == kDefaultStride) {
    // 16 bytes hold 4 floats or 2 doubles. For 5 float columns, skip is 3 and the stride 8; for 8
    // columns, skip is 0, thanks to the outer modulo.
    MatrixIndexT per_16 = 16 / sizeof(Real);
    skip = (per_16 - (cols % per_16)) % per_16;
    stride = cols + skip;
  }
  void *data = nullptr;
  size_t bytes = static_cast<size_t>(rows) * static_cast<size_t>(stride) * sizeof(Real);
  // Memory from posix_memalign is released with free, as Destroy does. The members are set after
  // this check, so a failed allocation leaves them as they were.
  if (posix_memalign(&data, 16, bytes) != 0 || data == nullptr) throw std::bad_alloc();
  this->data_ = static_cast<Real *>(data);
  this->num_rows_ = rows;
  this->num_cols_ = cols;
  this->stride_ = stride;
}

// kCopyData keeps the part that the old and new shapes share, kSetZero clears, and kUndefined
// promises nothing about the contents. A real change of shape moves the data, so existing views
// and row pointers become invalid.
template <typename Real>
void Matrix<Real>::Resize(const MatrixIndexT rows, const MatrixIndexT cols,
                          MatrixResizeType resize_type, MatrixStrideType stride_type) {
  if (resize_type == kCopyData) {
    // There is nothing to keep, so the request becomes a plain zeroed resize.
    if (this->data_ == nullptr || rows == 0) {
      resize_type = kSetZero;
    } else if (rows == this->num_rows_ && cols == this->num_cols_ &&
               (stride_type == kDefaultStride || this->stride_ == this->num_cols_)) {
      return;
    } else {
      // Growing in a dimension creates elements that the copy does not reach, so they must start
      // at zero. From 2 x 3 to 3 x 2, the shared 2 x 2 block is copied and row 2 stays zero. When
      // only shrinking, the copy covers everything.
      MatrixResizeType new_resize_type =
          (rows > this->num_rows_ || cols > this->num_cols_) ? kSetZero : kUndefined;
      Matrix<Real> tmp(rows, cols, new_resize_type, stride_type);
      MatrixIndexT rows_min = std::min(rows, this->num_rows_),
                   cols_min = std::min(cols, this->num_cols_);
      tmp.Range(0, rows_min, 0, cols_min).CopyFromMat(this->Range(0, rows_min, 0, cols_min));
      // This matrix takes over the new memory, and tmp leaves with the old.
      tmp.Swap(this);
      return;
    }
  }
  if (this->data_ != nullptr) {
    // An equal shape keeps the memory and its stride, so repeated calls with one size do not
    // allocate. With kUndefined the old values remain.
    if (rows == this->num_rows_ && cols == this->num_cols_) {
      if (resize_type == kSetZero) this->SetZero();
      return;
    }
    Destroy();
  }
  Init(rows, cols, stride_type);
  if (resize_type == kSetZero) MatrixBase<Real>::SetZero();
}

// Freeing a null pointer does nothing, so this also works on an empty matrix. Resetting the
// members prevents a second free of the same memory.
template <typename Real>
void Matrix<Real>::Destroy() {
  std::free(this->data_);
  this->data_ = nullptr;
  this->num_rows_ = this->num_cols_ = this->stride_ = 0;
}

// Exchanges pointers and shapes without touching elements, so the cost does not depend on the
// size. Views keep pointing at the same memory, which now belongs to the other matrix.
template <typename Real>
void Matrix<Real>::Swap(Matrix<Real> *other) {
  std::swap(this->data_, other->data_);
  std::swap(this->num_cols_, other->num_cols_);
  std::swap(this->num_rows_, other->num_rows_);
  std::swap(this->stride_, other->stride_);
}

template <typename Real>
void Matrix<Real>::Transpose() {
  if (this->num_rows_ != this->num_cols_) {
    // A change of shape needs a copy: the transposed data is saved first, because the resize below
    // may discard the old memory.
    Matrix<Real> tmp(*this, kTrans);
    Resize(this->num_cols_, this->num_rows_);
    this->CopyFromMat(tmp);
  } else {
    (static_cast<MatrixBase<Real> &>(*this)).Transpose();
  }
}

template <typename Real>
void Matrix<Real>::RemoveRow(MatrixIndexT i) {
  KALDI_ASSERT(static_cast<UnsignedMatrixIndexT>(i) <
                   static_cast<UnsignedMatrixIndexT>(MatrixBase<Real>::num_rows_) &&
               "Access out of matrix");
  // Rows move up in ascending order, so a row is read before it is overwritten.
  for (MatrixIndexT j = i + 1; j < MatrixBase<Real>::num_rows_; j++)
    MatrixBase<Real>::Row(j - 1).CopyFromVec(MatrixBase<Real>::Row(j));
  // Only the count shrinks; the allocation keeps its size. Removing the last remaining row frees
  // it, so that an empty matrix is 0 x 0 with null data.
  MatrixBase<Real>::num_rows_--;
  if (MatrixBase<Real>::num_rows_ == 0) Destroy();
}

// Accepts text, or binary data of either precision or compressed, and takes on the shape found in
// the stream. Problems with the plain binary or text form are gathered in specific_error and
// raised once at the end.
template <typename Real>
void Matrix<Real>::Read(std::istream &is, bool binary, bool add) {
  if (add) {
    Matrix<Real> tmp;
    tmp.Read(is, binary, false);
    // An empty matrix takes the shape that was read, so sums can be started without knowing the
    // size.
    if (this->num_rows_ == 0) this->Resize(tmp.num_rows_, tmp.num_cols_);
    if (this->num_rows_ != tmp.num_rows_ || this->num_cols_ != tmp.num_cols_) {
      // An empty matrix in the stream adds nothing, whatever size this one has.
      if (tmp.num_rows_ == 0) return;
      KALDI_ERR << "Matrix::Read, size mismatch " << this->num_rows_ << ", " << this->num_cols_
                << " vs. " << tmp.num_rows_ << ", " << tmp.num_cols_;
    }
    this->AddMat(1.0, tmp);
    return;
  }
  std::streamoff pos_at_start = is.tellg();
  std::ostringstream specific_error;
  if (binary) {
    int peekval = Peek(is, binary);
    // Compressed tokens start with C. Peeking leaves the token in the stream, so CompressedMatrix
    // can read it whole.
    if (peekval == 'C') {
      CompressedMatrix compressed;
      compressed.Read(is, binary);
      this->Resize(compressed.NumRows(), compressed.NumCols(), kUndefined);
      compressed.CopyToMat(this);
      return;
    }
    const char *my_token = (sizeof(Real) == 4 ? "FM" : "DM");
    char other_token_start = (sizeof(Real) == 4 ? 'D' : 'F');
    // The stream holds the other precision: read it in its own type, where the token matches, then
    // convert. The recursion therefore goes one level deep.
    if (peekval == other_token_start) {
      Matrix<typename OtherReal<Real>::Real> other;
      other.Read(is, binary, false);
      this->Resize(other.NumRows(), other.NumCols(), kUndefined);
      this->CopyFromMat(other);
      return;
    }
    std::string token;
    ReadToken(is, binary, &token);
    if (token != my_token) {
      specific_error << ": Expected token " << my_token << ", got " << ShortenWord(token);
    } else {
      int32 rows, cols;
      ReadBasicType(is, binary, &rows);
      ReadBasicType(is, binary, &cols);
      // Follows the rule in Init that a matrix with one zero dimension has to be zero in both.
      if (rows < 0 || cols < 0 || (rows == 0) != (cols == 0)) {
        specific_error << ": Invalid matrix size " << rows << " x " << cols;
      } else if (!CountFitsStream(is, rows, static_cast<int64>(cols) * sizeof(Real))) {
        specific_error << ": Matrix data of " << rows << " x " << cols
                       << " is past the end of the stream";
      } else {
        if (rows != this->num_rows_ || cols != this->num_cols_)
          this->Resize(rows, cols, kUndefined);
        // The stream has no padding between rows, so each row is read to its own start in memory.
        for (MatrixIndexT i = 0; i < rows && !is.fail(); i++)
          is.read(reinterpret_cast<char *>(this->RowData(i)), sizeof(Real) * cols);
        if (!is.fail()) return;
        specific_error << ": Failed to read matrix data of " << rows << " x " << cols;
      }
    }
  } else {
    // The size is unknown until the closing bracket, so rows are collected first and copied once
    // the shape is known. The first row gives the column count.
    std::vector<std::vector<Real> > data;
    if (ReadTextMatrix(is, &data, &specific_error)) {
      MatrixIndexT rows = static_cast<MatrixIndexT>(data.size());
      MatrixIndexT cols = rows == 0 ? 0 : static_cast<MatrixIndexT>(data[0].size());
      this->Resize(rows, cols, kUndefined);
      for (MatrixIndexT i = 0; i < rows; i++)
        std::copy(data[i].begin(), data[i].end(), this->RowData(i));
      return;
    }
  }
  // tellg returns -1 on a failed stream, so the error state is cleared to get a position for the
  // message.
  is.clear();
  KALDI_ERR << "Failed to read matrix from stream.  " << specific_error.str()
            << " File position at start is " << pos_at_start << ", currently " << is.tellg();
}

// Makes a view of r rows from ro and c columns from co, without copying. Writes go through to M,
// even though M is passed as const, and the view is valid only while M keeps its memory.
template <typename Real>
SubMatrix<Real>::SubMatrix(const MatrixBase<Real> &M, const MatrixIndexT ro, const MatrixIndexT r,
                           const MatrixIndexT co, const MatrixIndexT c) {
  // An empty range becomes a 0 x 0 view with null data, and the offsets are then not checked.
  if (r == 0 || c == 0) {
    this->data_ = nullptr;
    this->num_cols_ = 0;
    this->num_rows_ = 0;
    this->stride_ = 0;
    return;
  }
  // The offsets are checked before the sizes, so the subtractions cannot go negative. The unsigned
  // casts also reject negative arguments.
  KALDI_ASSERT(
      static_cast<UnsignedMatrixIndexT>(ro) < static_cast<UnsignedMatrixIndexT>(M.num_rows_) &&
      static_cast<UnsignedMatrixIndexT>(co) < static_cast<UnsignedMatrixIndexT>(M.num_cols_) &&
      static_cast<UnsignedMatrixIndexT>(r) <= static_cast<UnsignedMatrixIndexT>(M.num_rows_ - ro) &&
      static_cast<UnsignedMatrixIndexT>(c) <= static_cast<UnsignedMatrixIndexT>(M.num_cols_ - co));
  this->num_rows_ = r;
  this->num_cols_ = c;
  this->stride_ = M.Stride();
  // With stride 8, ro 2 and co 1 the view starts 17 elements into the data. It keeps the stride of
  // M, so its rows stay that far apart.
  this->data_ = M.data_ + static_cast<size_t>(co) + static_cast<size_t>(ro) * M.stride_;
}

// Wraps memory supplied by the caller, which must outlive the view. The base constructor takes the
// columns before the rows.
template <typename Real>
SubMatrix<Real>::SubMatrix(Real *data, MatrixIndexT num_rows, MatrixIndexT num_cols,
                           MatrixIndexT stride)
    : MatrixBase<Real>(data, num_cols, num_rows, stride) {
  if (data == nullptr) {
    // Null data is allowed only for an empty shape, which is then stored as 0 x 0.
    KALDI_ASSERT(num_rows * num_cols == 0);
    this->num_rows_ = 0;
    this->num_cols_ = 0;
    this->stride_ = 0;
  } else {
    KALDI_ASSERT(this->stride_ >= this->num_cols_);
  }
}

// Computes the trace of A * op(B) without forming the product, since only its diagonal is needed.
template <typename Real>
Real TraceMatMat(const MatrixBase<Real> &A, const MatrixBase<Real> &B, MatrixTransposeType trans) {
  MatrixIndexT aStride = A.Stride(), bStride = B.Stride();
  if (trans == kNoTrans) {
    KALDI_ASSERT(A.NumRows() == B.NumCols() && A.NumCols() == B.NumRows());
    Real ans = 0.0;
    const Real *adata = A.Data(), *bdata = B.Data();
    MatrixIndexT arows = A.NumRows(), acols = A.NumCols();
    // Diagonal element r is row r of A times column r of B, so bdata moves one column per step and
    // is read with the stride. For A and B both with rows (1, 2) and (3, 4) this gives 7 + 22 =
    // 29.
    for (MatrixIndexT row = 0; row < arows; row++, adata += aStride, bdata++)
      ans += cblas_Xdot(acols, adata, 1, bdata, bStride);
    return ans;
  }
  KALDI_ASSERT(A.NumRows() == B.NumRows() && A.NumCols() == B.NumCols());
  Real ans = 0.0;
  const Real *adata = A.Data(), *bdata = B.Data();
  MatrixIndexT arows = A.NumRows(), acols = A.NumCols();
  // With B transposed, rows meet rows, and the trace is the sum of the element-wise products: 1 +
  // 4 + 9 + 16 = 30 for the same matrices.
  for (MatrixIndexT row = 0; row < arows; row++, adata += aStride, bdata += bStride)
    ans += cblas_Xdot(acols, adata, 1, bdata, 1);
  return ans;
}

#undef KALDI_ELEMENTWISE

// Generates the code for element type R with O as the other precision. Member templates are not
// covered by instantiating the class, so they are listed one by one. AddVecVec appears for O only,
// because its same-type forms are full specialisations above.
#define KALDI_MATRIX_INSTANTIATE(R, O)                                                           \
  template class MatrixBase<R>;                                                                  \
  template class Matrix<R>;                                                                      \
  template class SubMatrix<R>;                                                                   \
  template void MatrixBase<R>::CopyFromMat(const MatrixBase<O> &, MatrixTransposeType);          \
  template void MatrixBase<R>::CopyFromMat(const MatrixBase<R> &, MatrixTransposeType);          \
  template void MatrixBase<R>::CopyFromSp(const SpMatrix<R> &);                                  \
  template void MatrixBase<R>::CopyFromSp(const SpMatrix<O> &);                                  \
  template void MatrixBase<R>::CopyFromTp(const TpMatrix<R> &, MatrixTransposeType);             \
  template void MatrixBase<R>::CopyFromTp(const TpMatrix<O> &, MatrixTransposeType);             \
  template void MatrixBase<R>::CopyRowsFromVec(const VectorBase<O> &);                           \
  template void MatrixBase<R>::AddVecVec(const R, const VectorBase<O> &, const VectorBase<O> &); \
  template void MatrixBase<R>::AddVecToRows(const R, const VectorBase<R> &);                     \
  template void MatrixBase<R>::AddVecToRows(const R, const VectorBase<O> &);                     \
  template void MatrixBase<R>::AddVecToCols(const R, const VectorBase<R> &);                     \
  template void MatrixBase<R>::AddVecToCols(const R, const VectorBase<O> &);                     \
  template Matrix<R>::Matrix(const MatrixBase<O> &, MatrixTransposeType);                        \
  template R TraceMatMat(const MatrixBase<R> &, const MatrixBase<R> &, MatrixTransposeType);

KALDI_MATRIX_INSTANTIATE(float, double)
KALDI_MATRIX_INSTANTIATE(double, float)

}  // namespace kaldi
