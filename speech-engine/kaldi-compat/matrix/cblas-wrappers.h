// Overloads that pick the single- or double-precision BLAS routine from the
// argument types. Row-major storage throughout.
#ifndef KALDI_MATRIX_CBLAS_WRAPPERS_H_
#define KALDI_MATRIX_CBLAS_WRAPPERS_H_

#include "matrix/kaldi-blas.h"
#include "matrix/matrix-common.h"

namespace kaldi {

// Computes y += alpha * x over n elements. incx and incy are the steps between elements, so a
// matrix column can be passed with the row stride as its step.
inline void cblas_Xaxpy(int n, float alpha, const float *x, int incx, float *y, int incy) {
  cblas_saxpy(n, alpha, x, incx, y, incy);
}
inline void cblas_Xaxpy(int n, double alpha, const double *x, int incx, double *y, int incy) {
  cblas_daxpy(n, alpha, x, incx, y, incy);
}
// Scales n elements in place; with incx 1 they must be contiguous, which is why matrix code calls
// it once per row.
inline void cblas_Xscal(int n, float alpha, float *x, int incx) { cblas_sscal(n, alpha, x, incx); }
inline void cblas_Xscal(int n, double alpha, double *x, int incx) {
  cblas_dscal(n, alpha, x, incx);
}
// The sum is formed in the precision of the arguments, so long float vectors gather more rounding
// error than a double accumulator would.
inline float cblas_Xdot(int n, const float *x, int incx, const float *y, int incy) {
  return cblas_sdot(n, x, incx, y, incy);
}
inline double cblas_Xdot(int n, const double *x, int incx, const double *y, int incy) {
  return cblas_ddot(n, x, incx, y, incy);
}
// y = alpha * op(M) * x + beta * y. rows and cols describe M as stored, so with kTrans x has rows
// elements and y has cols.
inline void cblas_Xgemv(MatrixTransposeType trans, int rows, int cols, float alpha, const float *M,
                        int stride, const float *x, int incx, float beta, float *y, int incy) {
  // The cast keeps the numeric value, so kNoTrans and kTrans must equal CblasNoTrans and
  // CblasTrans. The other casts in this header rely on the same.
  cblas_sgemv(CblasRowMajor, static_cast<CBLAS_TRANSPOSE>(trans), rows, cols, alpha, M, stride, x,
              incx, beta, y, incy);
}
inline void cblas_Xgemv(MatrixTransposeType trans, int rows, int cols, double alpha,
                        const double *M, int stride, const double *x, int incx, double beta,
                        double *y, int incy) {
  cblas_dgemv(CblasRowMajor, static_cast<CBLAS_TRANSPOSE>(trans), rows, cols, alpha, M, stride, x,
              incx, beta, y, incy);
}
// Packed lower triangle, row by row, is the column-major upper triangle.
inline void cblas_Xspmv(float alpha, int n, const float *Mdata, const float *v, int incv,
                        float beta, float *y, int incy) {
  // Element (i, j) with j <= i is at i * (i + 1) / 2 + j, so (2, 1) is at index 4. The upper half
  // is implied by symmetry.
  cblas_sspmv(CblasRowMajor, CblasLower, n, alpha, Mdata, v, incv, beta, y, incy);
}
inline void cblas_Xspmv(double alpha, int n, const double *Mdata, const double *v, int incv,
                        double beta, double *y, int incy) {
  cblas_dspmv(CblasRowMajor, CblasLower, n, alpha, Mdata, v, incv, beta, y, incy);
}
// Overwrites y with op(M) * y for a packed lower triangular M. CblasNonUnit makes the routine read
// the stored diagonal instead of taking it as ones.
inline void cblas_Xtpmv(MatrixTransposeType trans, const float *Mdata, int n, float *y, int incy) {
  cblas_stpmv(CblasRowMajor, CblasLower, static_cast<CBLAS_TRANSPOSE>(trans), CblasNonUnit, n,
              Mdata, y, incy);
}
inline void cblas_Xtpmv(MatrixTransposeType trans, const double *Mdata, int n, double *y,
                        int incy) {
  cblas_dtpmv(CblasRowMajor, CblasLower, static_cast<CBLAS_TRANSPOSE>(trans), CblasNonUnit, n,
              Mdata, y, incy);
}
// M = alpha * op(A) * op(B) + beta * M. a_rows and a_cols describe A as stored, num_rows and
// num_cols the result. The size of B is not passed, so the caller has to check that it fits.
inline void cblas_Xgemm(float alpha, MatrixTransposeType transA, const float *Adata, int a_rows,
                        int a_cols, int a_stride, MatrixTransposeType transB, const float *Bdata,
                        int b_stride, float beta, float *Mdata, int num_rows, int num_cols,
                        int stride) {
  // The inner dimension comes from A: a 3 x 2 A used with kTrans gives 3, and the result then has
  // 2 rows. M must not overlap A or B, which are read while M is written.
  cblas_sgemm(CblasRowMajor, static_cast<CBLAS_TRANSPOSE>(transA),
              static_cast<CBLAS_TRANSPOSE>(transB), num_rows, num_cols,
              transA == kNoTrans ? a_cols : a_rows, alpha, Adata, a_stride, Bdata, b_stride, beta,
              Mdata, stride);
}
inline void cblas_Xgemm(double alpha, MatrixTransposeType transA, const double *Adata, int a_rows,
                        int a_cols, int a_stride, MatrixTransposeType transB, const double *Bdata,
                        int b_stride, double beta, double *Mdata, int num_rows, int num_cols,
                        int stride) {
  cblas_dgemm(CblasRowMajor, static_cast<CBLAS_TRANSPOSE>(transA),
              static_cast<CBLAS_TRANSPOSE>(transB), num_rows, num_cols,
              transA == kNoTrans ? a_cols : a_rows, alpha, Adata, a_stride, Bdata, b_stride, beta,
              Mdata, stride);
}
// Adds alpha * x * y^T to M: x has num_rows elements and y has num_cols. There is no beta, so the
// old contents stay in the sum.
inline void cblas_Xger(int num_rows, int num_cols, float alpha, const float *xdata, int incX,
                       const float *ydata, int incY, float *Mdata, int stride) {
  cblas_sger(CblasRowMajor, num_rows, num_cols, alpha, xdata, incX, ydata, incY, Mdata, stride);
}
inline void cblas_Xger(int num_rows, int num_cols, double alpha, const double *xdata, int incX,
                       const double *ydata, int incY, double *Mdata, int stride) {
  cblas_dger(CblasRowMajor, num_rows, num_cols, alpha, xdata, incX, ydata, incY, Mdata, stride);
}
// Lower triangle of C = alpha * op(A) op(A)^T + beta * C.
inline void cblas_Xsyrk(MatrixTransposeType trans, int dim_c, int other_dim_a, float alpha,
                        const float *A, int a_stride, float beta, float *C, int c_stride) {
  // dim_c is the size of C and other_dim_a the dimension summed over. The part above the diagonal
  // is left as it was, so a caller that needs the full matrix has to mirror the lower triangle.
  cblas_ssyrk(CblasRowMajor, CblasLower, static_cast<CBLAS_TRANSPOSE>(trans), dim_c, other_dim_a,
              alpha, A, a_stride, beta, C, c_stride);
}
inline void cblas_Xsyrk(MatrixTransposeType trans, int dim_c, int other_dim_a, double alpha,
                        const double *A, int a_stride, double beta, double *C, int c_stride) {
  cblas_dsyrk(CblasRowMajor, CblasLower, static_cast<CBLAS_TRANSPOSE>(trans), dim_c, other_dim_a,
              alpha, A, a_stride, beta, C, c_stride);
}

}  // namespace kaldi

#endif  // KALDI_MATRIX_CBLAS_WRAPPERS_H_
