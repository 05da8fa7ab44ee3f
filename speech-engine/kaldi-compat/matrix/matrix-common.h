// Enums, index types and forward declarations shared by the matrix classes.
#ifndef KALDI_MATRIX_MATRIX_COMMON_H_
#define KALDI_MATRIX_MATRIX_COMMON_H_

#include <cstddef>
#include <string>

#include "base/kaldi-common.h"

namespace kaldi {

// Values match the CBLAS transpose enum so they can be passed straight on.
typedef enum {
  kTrans = 112,    // CblasTrans
  kNoTrans = 111,  // CblasNoTrans
} MatrixTransposeType;

// What Resize() does with the data.
typedef enum {
  kSetZero,
  kUndefined,
  kCopyData,
} MatrixResizeType;

// Whether rows are padded for alignment (default) or packed tightly.
typedef enum {
  kDefaultStride,
  kStrideEqualNumCols,
} MatrixStrideType;

// How a full matrix becomes a symmetric one.
typedef enum {
  kTakeLower,
  kTakeUpper,
  kTakeMean,
  kTakeMeanAndCheck,
} SpCopyType;

typedef int32 MatrixIndexT;
typedef int32 SignedMatrixIndexT;
typedef uint32 UnsignedMatrixIndexT;

template <typename Real>
class VectorBase;
template <typename Real>
class Vector;
template <typename Real>
class SubVector;
template <typename Real>
class MatrixBase;
template <typename Real>
class SubMatrix;
template <typename Real>
class Matrix;
template <typename Real>
class PackedMatrix;
template <typename Real>
class SpMatrix;
template <typename Real>
class TpMatrix;
class CompressedMatrix;

// The other floating-point type: double for float and float for double.
template <typename T>
struct OtherReal {};
template <>
struct OtherReal<float> {
  typedef double Real;
};
template <>
struct OtherReal<double> {
  typedef float Real;
};

}  // namespace kaldi

#endif  // KALDI_MATRIX_MATRIX_COMMON_H_
