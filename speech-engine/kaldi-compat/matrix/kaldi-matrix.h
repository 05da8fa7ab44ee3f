// Dense row-major matrices: MatrixBase (a view with rows, columns and a
// row stride), Matrix (owns its data; rows padded to 16 bytes by default)
// and SubMatrix (a block of another matrix). Float and double are
// instantiated; products go to BLAS.
#ifndef KALDI_MATRIX_KALDI_MATRIX_H_
#define KALDI_MATRIX_KALDI_MATRIX_H_

#include <istream>
#include <ostream>

#include "matrix/kaldi-vector.h"
#include "matrix/matrix-common.h"

namespace kaldi {

template <typename Real>
class MatrixBase {
 public:
  friend class Matrix<Real>;
  friend class SubMatrix<Real>;

  inline MatrixIndexT NumRows() const { return num_rows_; }
  inline MatrixIndexT NumCols() const { return num_cols_; }
  // Distance in elements between the starts of consecutive rows.
  inline MatrixIndexT Stride() const { return stride_; }
  size_t SizeInBytes() const { return static_cast<size_t>(num_rows_) * stride_ * sizeof(Real); }
  inline const Real *Data() const { return data_; }
  inline Real *Data() { return data_; }
  inline Real *RowData(MatrixIndexT i) {
    KALDI_PARANOID_ASSERT(static_cast<UnsignedMatrixIndexT>(i) <
                          static_cast<UnsignedMatrixIndexT>(num_rows_));
    return data_ + static_cast<size_t>(i) * stride_;
  }
  inline const Real *RowData(MatrixIndexT i) const {
    KALDI_PARANOID_ASSERT(static_cast<UnsignedMatrixIndexT>(i) <
                          static_cast<UnsignedMatrixIndexT>(num_rows_));
    return data_ + static_cast<size_t>(i) * stride_;
  }
  inline Real &operator()(MatrixIndexT r, MatrixIndexT c) {
    KALDI_PARANOID_ASSERT(
        static_cast<UnsignedMatrixIndexT>(r) < static_cast<UnsignedMatrixIndexT>(num_rows_) &&
        static_cast<UnsignedMatrixIndexT>(c) < static_cast<UnsignedMatrixIndexT>(num_cols_));
    return data_[static_cast<size_t>(r) * stride_ + c];
  }
  inline const Real operator()(MatrixIndexT r, MatrixIndexT c) const {
    KALDI_PARANOID_ASSERT(
        static_cast<UnsignedMatrixIndexT>(r) < static_cast<UnsignedMatrixIndexT>(num_rows_) &&
        static_cast<UnsignedMatrixIndexT>(c) < static_cast<UnsignedMatrixIndexT>(num_cols_));
    return data_[static_cast<size_t>(r) * stride_ + c];
  }

  void SetZero();
  void Set(Real value);
  // Identity (ones on the diagonal of a possibly non-square matrix).
  void SetUnit();
  void SetRandn();
  void SetRandUniform();

  // Copies op(M), which must have this matrix's shape.
  template <typename OtherReal>
  void CopyFromMat(const MatrixBase<OtherReal> &M, MatrixTransposeType trans = kNoTrans);
  void CopyFromMat(const CompressedMatrix &M);
  template <typename OtherReal>
  void CopyFromSp(const SpMatrix<OtherReal> &M);
  template <typename OtherReal>
  void CopyFromTp(const TpMatrix<OtherReal> &M, MatrixTransposeType trans = kNoTrans);
  // v holds all rows concatenated, or a single row copied into every row.
  void CopyRowsFromVec(const VectorBase<Real> &v);
  template <typename OtherReal>
  void CopyRowsFromVec(const VectorBase<OtherReal> &v);
  // v holds all columns concatenated, or a single column copied into every
  // column.
  void CopyColsFromVec(const VectorBase<Real> &v);
  void CopyColFromVec(const VectorBase<Real> &v, const MatrixIndexT col);
  void CopyRowFromVec(const VectorBase<Real> &v, const MatrixIndexT row);
  void CopyDiagFromVec(const VectorBase<Real> &v);
  // Row r becomes src row indices[r] (zero where indices[r] is -1).
  void CopyRows(const MatrixBase<Real> &src, const MatrixIndexT *indices);
  // Column c becomes src column indices[c] (zero where indices[c] is -1).
  void CopyCols(const MatrixBase<Real> &src, const MatrixIndexT *indices);
  // Row r += alpha * src row indices[r] (skipped where indices[r] is -1).
  void AddRows(Real alpha, const MatrixBase<Real> &src, const MatrixIndexT *indexes);
  // Column c += src column indices[c] (skipped where indices[c] is -1).
  void AddCols(const MatrixBase<Real> &src, const MatrixIndexT *indices);
  void CopyLowerToUpper();
  void CopyUpperToLower();

  inline const SubVector<Real> Row(MatrixIndexT i) const {
    KALDI_ASSERT(static_cast<UnsignedMatrixIndexT>(i) <
                 static_cast<UnsignedMatrixIndexT>(num_rows_));
    return SubVector<Real>(const_cast<Real *>(RowData(i)), num_cols_);
  }
  inline SubVector<Real> Row(MatrixIndexT i) {
    KALDI_ASSERT(static_cast<UnsignedMatrixIndexT>(i) <
                 static_cast<UnsignedMatrixIndexT>(num_rows_));
    return SubVector<Real>(RowData(i), num_cols_);
  }
  inline SubMatrix<Real> Range(const MatrixIndexT row_offset, const MatrixIndexT num_rows,
                               const MatrixIndexT col_offset, const MatrixIndexT num_cols) const {
    return SubMatrix<Real>(*this, row_offset, num_rows, col_offset, num_cols);
  }
  inline SubMatrix<Real> RowRange(const MatrixIndexT row_offset,
                                  const MatrixIndexT num_rows) const {
    return SubMatrix<Real>(*this, row_offset, num_rows, 0, num_cols_);
  }
  inline SubMatrix<Real> ColRange(const MatrixIndexT col_offset,
                                  const MatrixIndexT num_cols) const {
    return SubMatrix<Real>(*this, 0, num_rows_, col_offset, num_cols);
  }

  Real Sum() const;
  // Sum of the diagonal; requires a square matrix if check_square.
  Real Trace(bool check_square = true) const;
  Real Max() const;
  Real Min() const;
  Real FrobeniusNorm() const;
  bool IsUnit(Real cutoff = 1.0e-05) const;
  bool IsZero(Real cutoff = 1.0e-05) const;
  bool IsSymmetric(Real cutoff = 1.0e-05) const;
  // True if ||this - other||_F <= tol * ||this||_F.
  bool ApproxEqual(const MatrixBase<Real> &other, float tol = 0.01) const;
  bool Equal(const MatrixBase<Real> &other) const;

  void MulElements(const MatrixBase<Real> &A);
  void DivElements(const MatrixBase<Real> &A);
  // Elementwise max(this, A) and min(this, A).
  void Max(const MatrixBase<Real> &A);
  void Min(const MatrixBase<Real> &A);
  void Scale(Real alpha);
  // Column j *= scale(j).
  void MulColsVec(const VectorBase<Real> &scale);
  // Row i *= scale(i).
  void MulRowsVec(const VectorBase<Real> &scale);
  void Add(const Real alpha);
  void AddToDiag(const Real alpha);
  void InvertElements();

  // this += alpha * op(M).
  void AddMat(const Real alpha, const MatrixBase<Real> &M, MatrixTransposeType trans = kNoTrans);
  // this += alpha * a b^T.
  template <typename OtherReal>
  void AddVecVec(const Real alpha, const VectorBase<OtherReal> &a, const VectorBase<OtherReal> &b);
  // Every row += alpha * v.
  template <typename OtherReal>
  void AddVecToRows(const Real alpha, const VectorBase<OtherReal> &v);
  // Every column += alpha * v.
  template <typename OtherReal>
  void AddVecToCols(const Real alpha, const VectorBase<OtherReal> &v);
  // this = alpha * op(A) op(B) + beta * this.
  void AddMatMat(const Real alpha, const MatrixBase<Real> &A, MatrixTransposeType transA,
                 const MatrixBase<Real> &B, MatrixTransposeType transB, const Real beta);
  // this = alpha * A op(B) + beta * this, A symmetric.
  void AddSpMat(const Real alpha, const SpMatrix<Real> &A, const MatrixBase<Real> &B,
                MatrixTransposeType transB, const Real beta);
  // this = alpha * op(A) B + beta * this, B symmetric.
  void AddMatSp(const Real alpha, const MatrixBase<Real> &A, MatrixTransposeType transA,
                const SpMatrix<Real> &B, const Real beta);
  // this = alpha * op(A) op(B) + beta * this, A lower triangular.
  void AddTpMat(const Real alpha, const TpMatrix<Real> &A, MatrixTransposeType transA,
                const MatrixBase<Real> &B, MatrixTransposeType transB, const Real beta);
  // this = alpha * diag(v) op(M) + beta * this.
  void AddDiagVecMat(const Real alpha, const VectorBase<Real> &v, const MatrixBase<Real> &M,
                     MatrixTransposeType transM, Real beta = 1.0);
  // this = alpha * op(M) diag(v) + beta * this.
  void AddMatDiagVec(const Real alpha, const MatrixBase<Real> &M, MatrixTransposeType transM,
                     VectorBase<Real> &v, Real beta = 1.0);
  // this = alpha * A .* B + beta * this.
  void AddMatMatElements(const Real alpha, const MatrixBase<Real> &A, const MatrixBase<Real> &B,
                         const Real beta);
  // Lower triangle of this = alpha * op(A) op(A)^T + beta * this; the upper
  // triangle is then filled in too.
  void SymAddMat2(const Real alpha, const MatrixBase<Real> &A, MatrixTransposeType transA,
                  Real beta);

  void ApplyFloor(Real floor_val);
  void ApplyCeiling(Real ceiling_val);
  void ApplyLog();
  void ApplyExp();
  void ApplyPow(Real power);
  void ApplyPowAbs(Real power, bool include_sign = false);
  // 1 where x > 0, else 0.
  void ApplyHeaviside();
  void ApplyAbs();

  void Sigmoid(const MatrixBase<Real> &src);
  void Tanh(const MatrixBase<Real> &src);
  // log(1 + exp(x)).
  void SoftHinge(const MatrixBase<Real> &src);
  // this = diff .* value .* (1 - value).
  void DiffSigmoid(const MatrixBase<Real> &value, const MatrixBase<Real> &diff);
  // this = diff .* (1 - value^2).
  void DiffTanh(const MatrixBase<Real> &value, const MatrixBase<Real> &diff);
  // Each output column is the power-norm of a group of src columns.
  void GroupPnorm(const MatrixBase<Real> &src, Real power);
  // Each output column is the max of a group of src columns.
  void GroupMax(const MatrixBase<Real> &src);
  // Row-wise softmax and log-softmax of src.
  void SoftMaxPerRow(const MatrixBase<Real> &src);
  void LogSoftMaxPerRow(const MatrixBase<Real> &src);

  // In-place inverse of a square matrix (LU with partial pivoting). Raises
  // an error if singular and inverse_needed. *log_det and *det_sign, when
  // given, receive log|det| and its sign.
  void Invert(Real *log_det = nullptr, Real *det_sign = nullptr, bool inverse_needed = true);
  // In-place transpose of a square matrix.
  void Transpose();

  // Reads a matrix of this shape (or adds it).
  void Read(std::istream &in, bool binary, bool add = false);
  // "FM"/"DM", rows, cols, data (binary); " [\n  a b \n  c d ]\n" (text).
  void Write(std::ostream &out, bool binary) const;

 protected:
  MatrixBase(Real *data, MatrixIndexT cols, MatrixIndexT rows, MatrixIndexT stride)
      : data_(data), num_cols_(cols), num_rows_(rows), stride_(stride) {}
  MatrixBase() : data_(nullptr), num_cols_(0), num_rows_(0), stride_(0) {}
  ~MatrixBase() {}

  Real *data_;
  MatrixIndexT num_cols_;
  MatrixIndexT num_rows_;
  MatrixIndexT stride_;
};

template <typename Real>
class Matrix : public MatrixBase<Real> {
 public:
  Matrix() {}
  Matrix(const MatrixIndexT r, const MatrixIndexT c, MatrixResizeType resize_type = kSetZero,
         MatrixStrideType stride_type = kDefaultStride)
      : MatrixBase<Real>() {
    Resize(r, c, resize_type, stride_type);
  }
  Matrix(const Matrix<Real> &M);
  Matrix(Matrix<Real> &&M) noexcept : MatrixBase<Real>() { Swap(&M); }
  explicit Matrix(const MatrixBase<Real> &M, MatrixTransposeType trans = kNoTrans);
  template <typename OtherReal>
  explicit Matrix(const MatrixBase<OtherReal> &M, MatrixTransposeType trans = kNoTrans);
  template <typename OtherReal>
  explicit Matrix(const SpMatrix<OtherReal> &M) : MatrixBase<Real>() {
    Resize(M.NumRows(), M.NumRows(), kUndefined);
    this->CopyFromSp(M);
  }
  template <typename OtherReal>
  explicit Matrix(const TpMatrix<OtherReal> &M, MatrixTransposeType trans = kNoTrans)
      : MatrixBase<Real>() {
    Resize(M.NumRows(), M.NumRows(), kUndefined);
    this->CopyFromTp(M, trans);
  }
  explicit Matrix(const CompressedMatrix &C);
  ~Matrix() { Destroy(); }

  void Swap(Matrix<Real> *other);

  // Reads a matrix of any shape; binary accepts the other float type and
  // compressed matrices.
  void Read(std::istream &in, bool binary, bool add = false);

  // Sets the shape; kCopyData keeps the overlapping block.
  void Resize(const MatrixIndexT r, const MatrixIndexT c, MatrixResizeType resize_type = kSetZero,
              MatrixStrideType stride_type = kDefaultStride);

  // General (non-square) transpose.
  void Transpose();
  // Removes row i.
  void RemoveRow(MatrixIndexT i);

  Matrix<Real> &operator=(const MatrixBase<Real> &other) {
    if (MatrixBase<Real>::NumRows() != other.NumRows() ||
        MatrixBase<Real>::NumCols() != other.NumCols())
      Resize(other.NumRows(), other.NumCols(), kUndefined);
    MatrixBase<Real>::CopyFromMat(other);
    return *this;
  }
  Matrix<Real> &operator=(const Matrix<Real> &other) {
    if (this != &other) *this = static_cast<const MatrixBase<Real> &>(other);
    return *this;
  }
  Matrix<Real> &operator=(Matrix<Real> &&other) noexcept {
    Swap(&other);
    return *this;
  }

 private:
  void Destroy();
  void Init(const MatrixIndexT r, const MatrixIndexT c, const MatrixStrideType stride_type);
};

template <typename Real>
class SubMatrix : public MatrixBase<Real> {
 public:
  // Rows [ro, ro + r) and columns [co, co + c) of T.
  SubMatrix(const MatrixBase<Real> &T, const MatrixIndexT ro, const MatrixIndexT r,
            const MatrixIndexT co, const MatrixIndexT c);
  // A view of raw memory.
  SubMatrix(Real *data, MatrixIndexT num_rows, MatrixIndexT num_cols, MatrixIndexT stride);
  SubMatrix(const SubMatrix &other)
      : MatrixBase<Real>(other.data_, other.num_cols_, other.num_rows_, other.stride_) {}
  ~SubMatrix() {}

 private:
  SubMatrix &operator=(const SubMatrix &other) = delete;
};

// tr(A op(B)).
template <typename Real>
Real TraceMatMat(const MatrixBase<Real> &A, const MatrixBase<Real> &B,
                 MatrixTransposeType trans = kNoTrans);

template <typename Real>
inline bool ApproxEqual(const MatrixBase<Real> &A, const MatrixBase<Real> &B, Real tol = 0.01) {
  return A.ApproxEqual(B, tol);
}

template <typename Real>
inline void AssertEqual(const MatrixBase<Real> &A, const MatrixBase<Real> &B, float tol = 0.01) {
  KALDI_ASSERT(A.ApproxEqual(B, tol));
}

template <typename Real>
bool SameDim(const MatrixBase<Real> &M, const MatrixBase<Real> &N) {
  return M.NumRows() == N.NumRows() && M.NumCols() == N.NumCols();
}

template <typename Real>
std::ostream &operator<<(std::ostream &out, const MatrixBase<Real> &M) {
  M.Write(out, false);
  return out;
}

template <typename Real>
std::istream &operator>>(std::istream &in, Matrix<Real> &M) {
  M.Read(in, false);
  return in;
}

}  // namespace kaldi

#endif  // KALDI_MATRIX_KALDI_MATRIX_H_
