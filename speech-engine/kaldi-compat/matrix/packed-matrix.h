// Packed storage of a square matrix's lower triangle, row by row: element
// (r, c) with c <= r at index r(r+1)/2 + c. Base of SpMatrix (symmetric)
// and TpMatrix (lower triangular).
#ifndef KALDI_MATRIX_PACKED_MATRIX_H_
#define KALDI_MATRIX_PACKED_MATRIX_H_

#include <istream>
#include <ostream>

#include "matrix/matrix-common.h"

namespace kaldi {

template <typename Real>
class PackedMatrix {
 public:
  PackedMatrix() : data_(nullptr), num_rows_(0) {}
  explicit PackedMatrix(MatrixIndexT r, MatrixResizeType resize_type = kSetZero)
      : data_(nullptr), num_rows_(0) {
    Resize(r, resize_type);
  }
  PackedMatrix(const PackedMatrix<Real> &orig) : data_(nullptr), num_rows_(0) {
    Resize(orig.num_rows_, kUndefined);
    CopyFromPacked(orig);
  }
  template <typename OtherReal>
  explicit PackedMatrix(const PackedMatrix<OtherReal> &orig) : data_(nullptr), num_rows_(0) {
    Resize(orig.NumRows(), kUndefined);
    CopyFromPacked(orig);
  }
  ~PackedMatrix() { Destroy(); }

  void SetZero();
  void SetUnit();
  void SetRandn();
  Real Trace() const;

  // Sets the size; kCopyData keeps the leading block.
  void Resize(MatrixIndexT nRows, MatrixResizeType resize_type = kSetZero);
  void AddToDiag(const Real r);
  void ScaleDiag(const Real alpha);
  void SetDiag(const Real alpha);

  template <typename OtherReal>
  void CopyFromPacked(const PackedMatrix<OtherReal> &orig);
  // v holds the packed data; its dimension must be n(n+1)/2.
  template <typename OtherReal>
  void CopyFromVec(const SubVector<OtherReal> &v);

  Real *Data() { return data_; }
  const Real *Data() const { return data_; }
  inline MatrixIndexT NumRows() const { return num_rows_; }
  inline MatrixIndexT NumCols() const { return num_rows_; }
  size_t SizeInBytes() const {
    size_t nr = static_cast<size_t>(num_rows_);
    return ((nr * (nr + 1)) / 2) * sizeof(Real);
  }

  // Element (r, c) of the stored triangle; requires c <= r.
  Real operator()(MatrixIndexT r, MatrixIndexT c) const {
    KALDI_PARANOID_ASSERT(static_cast<UnsignedMatrixIndexT>(r) <
                              static_cast<UnsignedMatrixIndexT>(num_rows_) &&
                          c <= r);
    return data_[(static_cast<size_t>(r) * (r + 1)) / 2 + c];
  }
  Real &operator()(MatrixIndexT r, MatrixIndexT c) {
    KALDI_PARANOID_ASSERT(static_cast<UnsignedMatrixIndexT>(r) <
                              static_cast<UnsignedMatrixIndexT>(num_rows_) &&
                          c <= r);
    return data_[(static_cast<size_t>(r) * (r + 1)) / 2 + c];
  }

  Real Max() const;
  Real Min() const;
  void Scale(Real c);
  // this += alpha * M.
  void AddPacked(const Real alpha, const PackedMatrix<Real> &M);

  // Reads a packed matrix of any size (or adds one of this size).
  void Read(std::istream &in, bool binary, bool add = false);
  // "FP"/"DP", n, packed data (binary); "[\n" then row by row (text).
  void Write(std::ostream &out, bool binary) const;

  void Swap(PackedMatrix<Real> *other);

  PackedMatrix<Real> &operator=(const PackedMatrix<Real> &other) {
    if (this != &other) {
      Resize(other.NumRows(), kUndefined);
      CopyFromPacked(other);
    }
    return *this;
  }

 protected:
  void Destroy();
  void Init(MatrixIndexT dim);

  Real *data_;
  MatrixIndexT num_rows_;
};

template <typename Real>
std::ostream &operator<<(std::ostream &out, const PackedMatrix<Real> &M) {
  M.Write(out, false);
  return out;
}

}  // namespace kaldi

#endif  // KALDI_MATRIX_PACKED_MATRIX_H_
