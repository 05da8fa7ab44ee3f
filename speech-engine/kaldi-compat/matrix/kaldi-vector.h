// Dense vectors: VectorBase (a view: data and dimension, no ownership),
// Vector (owns its data) and SubVector (a range of another vector or a
// matrix row). Float and double are instantiated.
#ifndef KALDI_MATRIX_KALDI_VECTOR_H_
#define KALDI_MATRIX_KALDI_VECTOR_H_

#include <istream>
#include <ostream>

#include "matrix/matrix-common.h"

namespace kaldi {

template <typename Real>
class VectorBase {
 public:
  void SetZero();
  // True if every |element| <= cutoff.
  bool IsZero(Real cutoff = 1.0e-06) const;
  void Set(Real f);
  // Fills with standard normal values.
  void SetRandn();
  // Fills with uniform values in (0, 1).
  void SetRandUniform();

  inline MatrixIndexT Dim() const { return dim_; }
  inline MatrixIndexT SizeInBytes() const { return dim_ * sizeof(Real); }
  inline Real *Data() { return data_; }
  inline const Real *Data() const { return data_; }

  inline Real operator()(MatrixIndexT i) const {
    KALDI_PARANOID_ASSERT(static_cast<UnsignedMatrixIndexT>(i) <
                          static_cast<UnsignedMatrixIndexT>(dim_));
    return data_[i];
  }
  inline Real &operator()(MatrixIndexT i) {
    KALDI_PARANOID_ASSERT(static_cast<UnsignedMatrixIndexT>(i) <
                          static_cast<UnsignedMatrixIndexT>(dim_));
    return data_[i];
  }

  // Elements [o, o + l).
  SubVector<Real> Range(const MatrixIndexT o, const MatrixIndexT l) {
    return SubVector<Real>(*this, o, l);
  }
  const SubVector<Real> Range(const MatrixIndexT o, const MatrixIndexT l) const {
    return SubVector<Real>(*this, o, l);
  }

  // True if ||this - other|| <= tol * ||this||.
  bool ApproxEqual(const VectorBase<Real> &other, float tol = 0.01) const;

  // Copies from a vector of the same dimension.
  void CopyFromVec(const VectorBase<Real> &v);
  template <typename OtherReal>
  void CopyFromVec(const VectorBase<OtherReal> &v);
  // Copies the packed data (dimension n(n+1)/2).
  template <typename OtherReal>
  void CopyFromPacked(const PackedMatrix<OtherReal> &M);
  // Copies a raw array of Dim() values.
  void CopyFromPtr(const Real *data, MatrixIndexT sz);

  // Concatenates the rows (or columns) of M; Dim() must be rows * cols.
  void CopyRowsFromMat(const MatrixBase<Real> &M);
  template <typename OtherReal>
  void CopyRowsFromMat(const MatrixBase<OtherReal> &M);
  void CopyColsFromMat(const MatrixBase<Real> &M);
  template <typename OtherReal>
  void CopyRowFromMat(const MatrixBase<OtherReal> &M, MatrixIndexT row);
  template <typename OtherReal>
  void CopyColFromMat(const MatrixBase<OtherReal> &M, MatrixIndexT col);
  void CopyDiagFromMat(const MatrixBase<Real> &M);
  void CopyDiagFromPacked(const PackedMatrix<Real> &M);
  void CopyDiagFromSp(const SpMatrix<Real> &M) { CopyDiagFromPacked(M); }
  void CopyDiagFromTp(const TpMatrix<Real> &M) { CopyDiagFromPacked(M); }

  // Elementwise max(x, floor_val); *floored_count gets the number changed.
  void ApplyFloor(Real floor_val, MatrixIndexT *floored_count = nullptr);
  // Elementwise max(x, floor_vec(i)); returns the number changed.
  MatrixIndexT ApplyFloor(const VectorBase<Real> &floor_vec);
  void ApplyCeiling(Real ceil_val, MatrixIndexT *ceiled_count = nullptr);
  void ApplyLog();
  // this = log(v).
  void ApplyLogAndCopy(const VectorBase<Real> &v);
  void ApplyExp();
  void ApplyAbs();
  // x^power; raises an error where the result is NaN.
  void ApplyPow(Real power);
  // sign(x) |x|^power if include_sign, else |x|^power.
  void ApplyPowAbs(Real power, bool include_sign = false);
  // Replaces x by exp(x) / sum exp(x); returns log(sum exp(x)).
  Real ApplySoftMax();
  // Replaces x by x - log(sum exp(x)); returns log(sum exp(x)).
  Real ApplyLogSoftMax();
  void Tanh(const VectorBase<Real> &src);
  void Sigmoid(const VectorBase<Real> &src);
  void InvertElements();

  // p-norm; p may be 0 (count of non-zeros), 1, 2 or infinity.
  Real Norm(Real p) const;

  // this += alpha * v.
  template <typename OtherReal>
  void AddVec(const Real alpha, const VectorBase<OtherReal> &v);
  // this += alpha * v^2 (elementwise).
  void AddVec2(const Real alpha, const VectorBase<Real> &v);
  template <typename OtherReal>
  void AddVec2(const Real alpha, const VectorBase<OtherReal> &v);
  // this = alpha * op(M) v + beta * this.
  void AddMatVec(const Real alpha, const MatrixBase<Real> &M, const MatrixTransposeType trans,
                 const VectorBase<Real> &v, const Real beta);
  // this = alpha * M v + beta * this, M symmetric.
  void AddSpVec(const Real alpha, const SpMatrix<Real> &M, const VectorBase<Real> &v,
                const Real beta);
  // this = alpha * op(M) v + beta * this, M lower triangular.
  void AddTpVec(const Real alpha, const TpMatrix<Real> &M, const MatrixTransposeType trans,
                const VectorBase<Real> &v, const Real beta);
  // this = op(M) this, M lower triangular.
  void MulTp(const TpMatrix<Real> &M, const MatrixTransposeType trans);
  // this = alpha * v .* r + beta * this.
  void AddVecVec(Real alpha, const VectorBase<Real> &v, const VectorBase<Real> &r, Real beta);
  // this = alpha * v ./ r + beta * this.
  void AddVecDivVec(Real alpha, const VectorBase<Real> &v, const VectorBase<Real> &r, Real beta);
  // this = alpha * diag(op(M) op(M)^T) + beta * this.
  void AddDiagMat2(Real alpha, const MatrixBase<Real> &M, MatrixTransposeType trans = kNoTrans,
                   Real beta = 1.0);
  // this = alpha * (sum of the rows of M) + beta * this.
  void AddRowSumMat(Real alpha, const MatrixBase<Real> &M, Real beta = 1.0);
  // this = alpha * (sum of the columns of M) + beta * this.
  void AddColSumMat(Real alpha, const MatrixBase<Real> &M, Real beta = 1.0);

  void MulElements(const VectorBase<Real> &v);
  template <typename OtherReal>
  void MulElements(const VectorBase<OtherReal> &v);
  void DivElements(const VectorBase<Real> &v);
  template <typename OtherReal>
  void DivElements(const VectorBase<OtherReal> &v);
  void Add(Real c);
  void Scale(Real alpha);

  Real Max() const;
  Real Max(MatrixIndexT *index) const;
  Real Min() const;
  Real Min(MatrixIndexT *index) const;
  Real Sum() const;
  Real SumLog() const;
  // log(sum exp(x)); prune > 0 drops terms below max - prune.
  Real LogSumExp(Real prune = -1.0) const;

  // Reads a vector of the current dimension (or adds it if add is true).
  void Read(std::istream &in, bool binary, bool add = false);
  // Writes "FV"/"DV", the dimension and the data (binary), or " [ ... ]\n".
  void Write(std::ostream &out, bool binary) const;

  friend class VectorBase<double>;
  friend class VectorBase<float>;

 protected:
  ~VectorBase() {}
  explicit VectorBase() : data_(nullptr), dim_(0) {}

  Real *data_;
  MatrixIndexT dim_;
};

template <typename Real>
class Vector : public VectorBase<Real> {
 public:
  Vector() : VectorBase<Real>() {}
  explicit Vector(const MatrixIndexT s, MatrixResizeType resize_type = kSetZero)
      : VectorBase<Real>() {
    Resize(s, resize_type);
  }
  Vector(const Vector<Real> &v) : VectorBase<Real>() {
    Resize(v.Dim(), kUndefined);
    this->CopyFromVec(v);
  }
  Vector(Vector<Real> &&v) noexcept : VectorBase<Real>() { Swap(&v); }
  explicit Vector(const VectorBase<Real> &v) : VectorBase<Real>() {
    Resize(v.Dim(), kUndefined);
    this->CopyFromVec(v);
  }
  template <typename OtherReal>
  explicit Vector(const VectorBase<OtherReal> &v) : VectorBase<Real>() {
    Resize(v.Dim(), kUndefined);
    this->CopyFromVec(v);
  }
  ~Vector() { Destroy(); }

  void Swap(Vector<Real> *other);

  // Reads a vector of any dimension (binary accepts the other float type).
  void Read(std::istream &in, bool binary, bool add = false);

  // Sets the dimension; kCopyData keeps the leading elements.
  void Resize(MatrixIndexT length, MatrixResizeType resize_type = kSetZero);

  // Removes element i, shifting the later ones down.
  void RemoveElement(MatrixIndexT i);

  Vector<Real> &operator=(const Vector<Real> &other) {
    if (this != &other) {
      Resize(other.Dim(), kUndefined);
      this->CopyFromVec(other);
    }
    return *this;
  }
  Vector<Real> &operator=(Vector<Real> &&other) noexcept {
    Swap(&other);
    return *this;
  }
  Vector<Real> &operator=(const VectorBase<Real> &other) {
    Resize(other.Dim(), kUndefined);
    this->CopyFromVec(other);
    return *this;
  }

 private:
  void Init(const MatrixIndexT dim);
  void Destroy();
};

template <typename Real>
class SubVector : public VectorBase<Real> {
 public:
  // Elements [origin, origin + length) of t.
  SubVector(const VectorBase<Real> &t, const MatrixIndexT origin, const MatrixIndexT length)
      : VectorBase<Real>() {
    KALDI_ASSERT(origin >= 0 && length >= 0 &&
                 static_cast<UnsignedMatrixIndexT>(origin) +
                         static_cast<UnsignedMatrixIndexT>(length) <=
                     static_cast<UnsignedMatrixIndexT>(t.Dim()));
    this->data_ = const_cast<Real *>(t.Data() + origin);
    this->dim_ = length;
  }
  // A view of a packed matrix's data.
  SubVector(const PackedMatrix<Real> &M);
  SubVector(const SubVector &other) : VectorBase<Real>() {
    this->data_ = other.data_;
    this->dim_ = other.dim_;
  }
  // A view of raw memory.
  SubVector(Real *data, MatrixIndexT length) : VectorBase<Real>() {
    this->data_ = data;
    this->dim_ = length;
  }
  // Row `row` of a matrix.
  SubVector(const MatrixBase<Real> &matrix, MatrixIndexT row);
  ~SubVector() {}

 private:
  SubVector &operator=(const SubVector &other) = delete;
};

template <typename Real>
std::ostream &operator<<(std::ostream &out, const VectorBase<Real> &v);
template <typename Real>
std::istream &operator>>(std::istream &in, Vector<Real> &v);

// Dot product.
template <typename Real>
Real VecVec(const VectorBase<Real> &v1, const VectorBase<Real> &v2);
template <typename Real, typename OtherReal>
Real VecVec(const VectorBase<Real> &v1, const VectorBase<OtherReal> &v2);

// v1^T M v2.
template <typename Real>
Real VecMatVec(const VectorBase<Real> &v1, const MatrixBase<Real> &M, const VectorBase<Real> &v2);

template <typename Real>
inline bool ApproxEqual(const VectorBase<Real> &a, const VectorBase<Real> &b, Real tol = 0.01) {
  return a.ApproxEqual(b, tol);
}

template <typename Real>
inline void AssertEqual(const VectorBase<Real> &a, const VectorBase<Real> &b, float tol = 0.01) {
  KALDI_ASSERT(a.ApproxEqual(b, tol));
}

}  // namespace kaldi

#include "matrix/kaldi-vector-inl.h"

#endif  // KALDI_MATRIX_KALDI_VECTOR_H_
