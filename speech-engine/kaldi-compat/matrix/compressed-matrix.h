// Read-only support for compressed matrices ("CM", "CM2", "CM3"): a global
// range header followed by 8-bit column-quantile codes, 16-bit or 8-bit
// linear codes. Reading decompresses on demand into float or double.
#ifndef KALDI_MATRIX_COMPRESSED_MATRIX_H_
#define KALDI_MATRIX_COMPRESSED_MATRIX_H_

#include <istream>
#include <vector>

#include "matrix/matrix-common.h"

namespace kaldi {

class CompressedMatrix {
 public:
  CompressedMatrix() {}

  MatrixIndexT NumRows() const { return num_rows_; }
  MatrixIndexT NumCols() const { return num_cols_; }

  // Reads the binary form; raises an error in text mode or on a malformed
  // stream.
  void Read(std::istream &is, bool binary);

  // Decompresses into mat, which must have the same shape.
  template <typename Real>
  void CopyToMat(MatrixBase<Real> *mat) const;

 private:
  float Uint16ToFloat(uint16 value) const;
  float CharToFloat(float p0, float p25, float p75, float p100, uint8 value) const;

  int32 format_ = 0;  // 1, 2 or 3 for "CM", "CM2", "CM3"
  float min_value_ = 0.0f;
  float range_ = 0.0f;
  MatrixIndexT num_rows_ = 0;
  MatrixIndexT num_cols_ = 0;
  std::vector<uint16> column_headers_;  // format 1: p0, p25, p75, p100 per column
  std::vector<uint16> data16_;          // format 2, row-major
  std::vector<uint8> data8_;            // format 1 (column-major) or 3 (row-major)
};

}  // namespace kaldi

#endif  // KALDI_MATRIX_COMPRESSED_MATRIX_H_
