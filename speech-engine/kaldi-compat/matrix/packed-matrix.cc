/*
 * Implements storage, element-wise arithmetic and stream input and output for a matrix kept as one
 * contiguous lower triangle. Because the elements lie row by row, whole-matrix operations are
 * plain loops over n(n+1)/2 values, and a smaller matrix is a prefix of a larger one. Memory
 * passes through Init and Destroy, with Resize deciding when to call them; the copy functions
 * expect the size to be set first. Read picks a parser by mode and precision, and turns the
 * parser's reason for failing into one error message.
 */
#include "matrix/packed-matrix.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "base/io-limits.h"
#include "matrix/cblas-wrappers.h"
#include "matrix/kaldi-vector.h"
#include "matrix/matrix-read-helpers.h"

namespace kaldi {

namespace {

// Widening comes before the multiplication because n = 70000 already gives 2450035000 elements,
// beyond a 32-bit MatrixIndexT. One of n and n + 1 is even, so the division is exact: n = 3 gives
// 6. n must not be negative.
size_t PackedSize(MatrixIndexT n) {
  return static_cast<size_t>(n) * (static_cast<size_t>(n) + 1) / 2;
}

}  // namespace

// Overwrites data_ without freeing it, so the object must hold no block when this is called. The
// new elements are unset. The members change only after the allocation succeeds, so a throw leaves
// the empty state intact.
template <typename Real>
void PackedMatrix<Real>::Init(MatrixIndexT r) {
  if (r == 0) {
    num_rows_ = 0;
    data_ = nullptr;
    return;
  }
  void *data = nullptr;
  if (posix_memalign(&data, 16, PackedSize(r) * sizeof(Real)) != 0 || data == nullptr)
    throw std::bad_alloc();
  data_ = static_cast<Real *>(data);
  num_rows_ = r;
}

template <typename Real>
void PackedMatrix<Real>::Destroy() {
  // free accepts null, and memory from posix_memalign must be released with it. Resetting both
  // members allows a later Init or a second Destroy.
  std::free(data_);
  data_ = nullptr;
  num_rows_ = 0;
}

template <typename Real>
void PackedMatrix<Real>::Resize(MatrixIndexT r, MatrixResizeType resize_type) {
  KALDI_ASSERT(r >= 0);
  if (resize_type == kCopyData) {
    if (data_ == nullptr || r == 0) {
      // With nothing to keep, a copying resize is the same as a zeroing one.
      resize_type = kSetZero;
    } else if (num_rows_ == r) {
      return;
    } else {
      // Growing from 2 to 3 rows copies the first 3 values and leaves the last 3 zero. When
      // shrinking, the copy fills the whole block, so zeroing it would be wasted work.
      PackedMatrix<Real> tmp(r, r > num_rows_ ? kSetZero : kUndefined);
      size_t copy = PackedSize(std::min(r, num_rows_));
      std::memcpy(tmp.data_, data_, copy * sizeof(Real));
      // After the swap tmp owns the old block and frees it on leaving the scope.
      Swap(&tmp);
      return;
    }
  }
  // A block of the right size is reused; otherwise the old one must go before Init replaces the
  // pointer.
  if (data_ != nullptr && num_rows_ != r) Destroy();
  if (data_ == nullptr) Init(r);
  if (resize_type == kSetZero) SetZero();
}

template <typename Real>
void PackedMatrix<Real>::Swap(PackedMatrix<Real> *other) {
  std::swap(data_, other->data_);
  std::swap(num_rows_, other->num_rows_);
}

template <typename Real>
void PackedMatrix<Real>::SetZero() {
  // An empty matrix has a null data_, which must not reach memset.
  if (num_rows_ > 0) std::memset(data_, 0, SizeInBytes());
}

template <typename Real>
void PackedMatrix<Real>::SetUnit() {
  // Only the diagonal is written below, so the other elements have to be cleared first.
  SetZero();
  for (MatrixIndexT i = 0; i < num_rows_; i++) (*this)(i, i) = 1.0;
}

template <typename Real>
void PackedMatrix<Real>::SetRandn() {
  RandomState rstate;
  size_t size = PackedSize(num_rows_);
  for (size_t i = 0; i < size; i++) data_[i] = RandGauss(&rstate);
}

template <typename Real>
Real PackedMatrix<Real>::Trace() const {
  Real ans = 0.0;
  // The diagonal elements sit at indices 0, 2, 5, 9 and so on, with a gap that grows by one per
  // row.
  for (MatrixIndexT i = 0; i < num_rows_; i++) ans += (*this)(i, i);
  return ans;
}

template <typename Real>
void PackedMatrix<Real>::AddToDiag(const Real r) {
  for (MatrixIndexT i = 0; i < num_rows_; i++) (*this)(i, i) += r;
}

template <typename Real>
void PackedMatrix<Real>::ScaleDiag(const Real alpha) {
  for (MatrixIndexT i = 0; i < num_rows_; i++) (*this)(i, i) *= alpha;
}

template <typename Real>
void PackedMatrix<Real>::SetDiag(const Real alpha) {
  for (MatrixIndexT i = 0; i < num_rows_; i++) (*this)(i, i) = alpha;
}

// Does not resize: the caller sets the size first. Both precisions share one layout, so a linear
// pass is enough; going from double to float rounds the values.
template <typename Real>
template <typename OtherReal>
void PackedMatrix<Real>::CopyFromPacked(const PackedMatrix<OtherReal> &orig) {
  KALDI_ASSERT(NumRows() == orig.NumRows());
  size_t size = PackedSize(num_rows_);
  const OtherReal *src = orig.Data();
  for (size_t i = 0; i < size; i++) data_[i] = static_cast<Real>(src[i]);
}

template <typename Real>
template <typename OtherReal>
void PackedMatrix<Real>::CopyFromVec(const SubVector<OtherReal> &vec) {
  // A matrix of 3 rows needs a vector of exactly 6 values, in the packed order.
  KALDI_ASSERT(static_cast<size_t>(vec.Dim()) == PackedSize(num_rows_));
  const OtherReal *src = vec.Data();
  for (MatrixIndexT i = 0; i < vec.Dim(); i++) data_[i] = static_cast<Real>(src[i]);
}

// Looks at the stored triangle alone, so zeros implied above the diagonal of a triangular matrix
// do not count. An empty matrix is refused because there would be no element to dereference.
template <typename Real>
Real PackedMatrix<Real>::Max() const {
  KALDI_ASSERT(num_rows_ > 0);
  return *std::max_element(data_, data_ + PackedSize(num_rows_));
}

template <typename Real>
Real PackedMatrix<Real>::Min() const {
  KALDI_ASSERT(num_rows_ > 0);
  return *std::min_element(data_, data_ + PackedSize(num_rows_));
}

template <typename Real>
void PackedMatrix<Real>::Scale(Real alpha) {
  size_t size = PackedSize(num_rows_);
  for (size_t i = 0; i < size; i++) data_[i] *= alpha;
}

template <typename Real>
void PackedMatrix<Real>::AddPacked(const Real alpha, const PackedMatrix<Real> &M) {
  KALDI_ASSERT(num_rows_ == M.NumRows());
  size_t size = PackedSize(num_rows_);
  const Real *src = M.data_;
  // M may be this same matrix, since each element is read before its own index is written.
  for (size_t i = 0; i < size; i++) data_[i] += alpha * src[i];
}

// Binary output is the token, the row count and the raw block in the machine's byte order. Text
// output uses the precision set on the stream; a matrix of 2 rows holding 1, 2, 3 becomes "[\n1
// \n2 3 ]\n".
template <typename Real>
void PackedMatrix<Real>::Write(std::ostream &os, bool binary) const {
  if (!os.good()) KALDI_ERR << "Failed to write packed matrix to stream: stream not good";
  if (binary) {
    std::string my_token = (sizeof(Real) == 4 ? "FP" : "DP");
    WriteToken(os, binary, my_token);
    int32 size = this->NumRows();
    WriteBasicType(os, binary, size);
    if (size > 0) os.write(reinterpret_cast<const char *>(data_), sizeof(Real) * PackedSize(size));
  } else {
    if (num_rows_ == 0) {
      os << "[ ]\n";
    } else {
      os << "[\n";
      MatrixIndexT i = 0;
      for (MatrixIndexT r = 0; r < num_rows_; r++) {
        // i is not reset between rows, so it walks the packed data in step with (r, c).
        for (MatrixIndexT c = 0; c <= r; c++, i++) os << data_[i] << " ";
        os << (r + 1 == num_rows_ ? "]\n" : "\n");
      }
    }
  }
  if (os.fail()) KALDI_ERR << "Failed to write packed matrix to stream";
}

namespace {

// Reads the binary form "FP"/"DP", size, values into *m. False with the
// reason in *error when the token, the size or the data is wrong.
template <typename Real>
bool ReadBinaryPacked(std::istream &is, PackedMatrix<Real> *m, std::ostringstream *error) {
  const char *my_token = (sizeof(Real) == 4 ? "FP" : "DP");
  std::string token;
  ReadToken(is, true, &token);
  // Read has already diverted data that starts with the other precision's letter, so here the
  // token must match Real exactly.
  if (token != my_token) {
    *error << ": Expected token " << my_token << ", got " << ShortenWord(token);
    return false;
  }
  int32 size;
  ReadBasicType(is, true, &size);
  // This must precede PackedSize, whose cast would turn a negative size into a huge count.
  if (size < 0) {
    *error << ": Negative size " << size;
    return false;
  }
  // Testing the byte count before Resize keeps a damaged size field from causing a large
  // allocation.
  if (!CountFitsStream(is, PackedSize(size), sizeof(Real))) {
    *error << ": Packed matrix data of size " << size << " is past the end of the stream";
    return false;
  }
  m->Resize(size, kUndefined);
  if (size > 0) is.read(reinterpret_cast<char *>(m->Data()), sizeof(Real) * PackedSize(size));
  if (!is.fail()) return true;
  *error << "Error reading packed matrix data (binary mode); truncated stream?";
  return false;
}

// Reads the values of the text form up to and including "]" (the "[" already
// read) into *data, in any layout of lines.
template <typename Real>
bool ReadTextPackedValues(std::istream &is, std::vector<Real> *data, std::ostringstream *error) {
  while (true) {
    int c = is.peek();
    if (c == ']') {
      is.get();
      return true;
    } else if (c == EOF) {
      *error << "EOF while reading packed matrix data.";
      return false;
    } else if (std::isspace(c)) {
      // Line breaks count as ordinary whitespace, so the number of rows comes from the count of
      // values and not from the lines.
      is.get();
    } else {
      Real r;
      if (!ReadTextValue(is, "packed matrix", "Failed to read number.", &r, error)) return false;
      data->push_back(r);
    }
  }
}

// Reads the text form "[ a b c ... ]" (the lower triangle row by row), or
// "FP"/"DP", size, values as text numbers, into *m.
template <typename Real>
bool ReadTextPacked(std::istream &is, PackedMatrix<Real> *m, std::ostringstream *error) {
  Peek(is, false);
  std::string token;
  ReadToken(is, false, &token);
  if (token == "[") {
    std::vector<Real> data;
    if (!ReadTextPackedValues(is, &data, error)) return false;
    // n(n+1) lies between n squared and (n+1) squared, so truncating the root recovers n. Six
    // values give sqrt(12) = 3.46, hence 3, which fits; five give sqrt(10) = 3.16, also 3, and are
    // refused because 3 rows need 6.
    MatrixIndexT n = static_cast<MatrixIndexT>(std::sqrt(2.0 * data.size()));
    if (PackedSize(n) != data.size()) {
      *error << "Number of elements " << data.size() << " is not the size of a packed matrix";
      return false;
    }
    m->Resize(n, kUndefined);
    if (n > 0) std::copy(data.begin(), data.end(), m->Data());
    return true;
  }
  // Either token is accepted whatever Real is, because the values that follow are text and convert
  // on reading.
  if (token == "FP" || token == "DP") {
    int32 size;
    ReadBasicType(is, false, &size);
    if (size < 0) {
      *error << ": Negative size " << size;
      return false;
    }
    size_t count = PackedSize(size);
    // Every text value takes at least one character.
    if (!CountFitsStream(is, count, 1)) {
      *error << ": Packed matrix data of size " << size << " is past the end of the stream";
      return false;
    }
    m->Resize(size, kUndefined);
    for (size_t i = 0; i < count; i++) ReadBasicType(is, false, m->Data() + i);
    return true;
  }
  *error << ": Expected \"[\", got " << ShortenWord(token);
  return false;
}

}  // namespace

template <typename Real>
void PackedMatrix<Real>::Read(std::istream &is, bool binary, bool add) {
  if (add) {
    // Reading into a temporary keeps a failed parse from disturbing the values being added to.
    PackedMatrix<Real> tmp;
    tmp.Read(is, binary, false);
    // An empty matrix takes the size read and starts from zero, so the addition amounts to a copy.
    // An empty input, in turn, leaves a filled matrix unchanged.
    if (this->NumRows() == 0) this->Resize(tmp.NumRows());
    if (this->NumRows() != tmp.NumRows()) {
      if (tmp.NumRows() == 0) return;
      KALDI_ERR << "PackedMatrix::Read, size mismatch " << this->NumRows() << " vs. "
                << tmp.NumRows();
    }
    this->AddPacked(1.0, tmp);
    return;
  }
  std::streamoff pos_at_start = is.tellg();
  // The first letter is only peeked at, so the nested Read still sees the whole token. That call
  // finds its own letter and does not divert again.
  if (binary && Peek(is, binary) == (sizeof(Real) == 4 ? 'D' : 'F')) {
    // The other precision's binary form, converted.
    PackedMatrix<typename OtherReal<Real>::Real> other;
    other.Read(is, binary, false);
    this->Resize(other.NumRows(), kUndefined);
    this->CopyFromPacked(other);
    return;
  }
  std::ostringstream specific_error;
  if (binary ? ReadBinaryPacked(is, this, &specific_error)
             : ReadTextPacked(is, this, &specific_error))
    return;
  // tellg returns -1 on a failed stream, so the state is cleared before the position is reported.
  is.clear();
  KALDI_ERR << "Failed to read packed matrix from stream.  " << specific_error.str()
            << " File position at start is " << pos_at_start << ", currently " << is.tellg();
}

// Other sources see only declarations of these templates, so each precision is instantiated here,
// with copies from its own type R and from the other type O.
#define KALDI_PACKED_INSTANTIATE(R, O)                                    \
  template class PackedMatrix<R>;                                         \
  template void PackedMatrix<R>::CopyFromPacked(const PackedMatrix<R> &); \
  template void PackedMatrix<R>::CopyFromPacked(const PackedMatrix<O> &); \
  template void PackedMatrix<R>::CopyFromVec(const SubVector<R> &);       \
  template void PackedMatrix<R>::CopyFromVec(const SubVector<O> &);

KALDI_PACKED_INSTANTIATE(float, double)
KALDI_PACKED_INSTANTIATE(double, float)

}  // namespace kaldi
