// The BLAS interface the matrix classes call for products.
#ifndef KALDI_MATRIX_KALDI_BLAS_H_
#define KALDI_MATRIX_KALDI_BLAS_H_

#include <cblas.h>

#endif  // KALDI_MATRIX_KALDI_BLAS_H_
