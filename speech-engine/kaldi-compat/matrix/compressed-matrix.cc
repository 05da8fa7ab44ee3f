/*
 * Reads matrices stored as 8-bit or 16-bit codes and expands them to floating point. Read keeps
 * the codes as they are in the stream, along with the global minimum and range, and CopyToMat
 * turns them into values on demand. format_ decides which arrays are filled and how they are laid
 * out, so both methods must agree on it.
 */
#include "matrix/compressed-matrix.h"

#include <string>

#include "base/io-limits.h"
#include "matrix/kaldi-matrix.h"
#include "matrix/matrix-read-helpers.h"

namespace kaldi {

// The token sets the format, then come the header and the codes as raw bytes in host byte order,
// without the size bytes that basic types carry.
void CompressedMatrix::Read(std::istream &is, bool binary) {
  if (!binary) KALDI_ERR << "Compressed matrices can only be read in binary mode";
  std::string token;
  ReadToken(is, binary, &token);
  if (token == "CM")
    format_ = 1;
  else if (token == "CM2")
    format_ = 2;
  else if (token == "CM3")
    format_ = 3;
  else
    KALDI_ERR << "Unexpected token " << ShortenWord(token) << ", expecting CM, CM2 or CM3";
  int32 rows = 0, cols = 0;
  is.read(reinterpret_cast<char *>(&min_value_), sizeof(min_value_));
  is.read(reinterpret_cast<char *>(&range_), sizeof(range_));
  is.read(reinterpret_cast<char *>(&rows), sizeof(rows));
  is.read(reinterpret_cast<char *>(&cols), sizeof(cols));
  if (is.fail()) KALDI_ERR << "Failed to read header of compressed matrix";
  // A header with zero columns counts as an empty matrix whatever its row count is; zero rows with
  // some columns is still rejected below.
  if (cols == 0) rows = 0;
  if (rows < 0 || cols < 0 || (rows == 0) != (cols == 0))
    KALDI_ERR << "Invalid compressed matrix size " << rows << " x " << cols;
  size_t n = static_cast<size_t>(rows) * cols;
  // Format 1: 8 bytes of column header and one byte per element in each
  // column; formats 2 and 3: 2 or 1 bytes per element.
  const int64 column_bytes = format_ == 1 ? 8 + static_cast<int64>(rows)
                                          : (format_ == 2 ? 2 : 1) * static_cast<int64>(rows);
  // Done before the arrays are sized, so a damaged header cannot cause a huge allocation.
  if (!CountFitsStream(is, cols, column_bytes))
    KALDI_ERR << "Compressed matrix data of " << rows << " x " << cols
              << " is past the end of the stream";
  num_rows_ = rows;
  num_cols_ = cols;
  column_headers_.clear();
  data16_.clear();
  data8_.clear();
  // Four 16-bit values per column make the 8 header bytes counted above. The headers of the
  // columns come first, then the codes.
  if (format_ == 1) {
    column_headers_.resize(static_cast<size_t>(cols) * 4);
    data8_.resize(n);
    is.read(reinterpret_cast<char *>(column_headers_.data()), column_headers_.size() * 2);
    is.read(reinterpret_cast<char *>(data8_.data()), n);
  } else if (format_ == 2) {
    data16_.resize(n);
    is.read(reinterpret_cast<char *>(data16_.data()), 2 * n);
  } else {
    data8_.resize(n);
    is.read(reinterpret_cast<char *>(data8_.data()), n);
  }
  if (is.fail()) KALDI_ERR << "Failed to read data of compressed matrix";
}

// Maps 0 to min_value_ and 65535 to about min_value_ + range_, since 65535 times the constant is 1
// up to rounding.
float CompressedMatrix::Uint16ToFloat(uint16 value) const {
  return min_value_ + range_ * 1.52590218966964e-05f * value;
}

// Three straight lines joined at codes 64 and 192: 0 gives p0, 64 p25, 192 p75 and 255 p100. With
// p25 = 0 and p75 = 1, code 128 gives 0.5. The middle half of the data gets about half the codes.
float CompressedMatrix::CharToFloat(float p0, float p25, float p75, float p100, uint8 value) const {
  if (value <= 64) return p0 + (p25 - p0) * value * (1 / 64.0);
  if (value <= 192) return p25 + (p75 - p25) * (value - 64) * (1 / 128.0);
  return p75 + (p100 - p75) * (value - 192) * (1 / 63.0);
}

template <typename Real>
void CompressedMatrix::CopyToMat(MatrixBase<Real> *mat) const {
  KALDI_ASSERT(mat->NumRows() == num_rows_ && mat->NumCols() == num_cols_);
  if (format_ == 1) {
    for (MatrixIndexT c = 0; c < num_cols_; c++) {
      const uint16 *h = &column_headers_[static_cast<size_t>(c) * 4];
      float p0 = Uint16ToFloat(h[0]), p25 = Uint16ToFloat(h[1]), p75 = Uint16ToFloat(h[2]),
            p100 = Uint16ToFloat(h[3]);
      // Codes are stored column by column here, so the code of (r, c) is at c * num_rows_ + r; the
      // linear formats below are row-major.
      const uint8 *col = &data8_[static_cast<size_t>(c) * num_rows_];
      for (MatrixIndexT r = 0; r < num_rows_; r++)
        (*mat)(r, c) = CharToFloat(p0, p25, p75, p100, col[r]);
    }
  } else {
    // The step between neighbouring codes. A range of 510 in 8-bit form gives steps of 2, so code
    // 3 is min_value_ + 6.
    float increment = static_cast<float>(range_ * (format_ == 2 ? 1.0 / 65535.0 : 1.0 / 255.0));
    for (MatrixIndexT r = 0; r < num_rows_; r++) {
      for (MatrixIndexT c = 0; c < num_cols_; c++) {
        size_t i = static_cast<size_t>(r) * num_cols_ + c;
        float v = format_ == 2 ? data16_[i] : data8_[i];
        (*mat)(r, c) = min_value_ + v * increment;
      }
    }
  }
}

// The template body is in this source file, so the two element types are instantiated here for
// other files to link against.
template void CompressedMatrix::CopyToMat(MatrixBase<float> *) const;
template void CompressedMatrix::CopyToMat(MatrixBase<double> *) const;

}  // namespace kaldi
