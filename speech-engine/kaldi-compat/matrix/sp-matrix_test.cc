/*
 * Checks packed symmetric and triangular matrices against known bytes, error messages and the same
 * calculations done on full matrices. The numeric tests draw random positive definite matrices
 * from RandomPosDef, so they compare with tolerances rather than fixed results.
 */
#include "matrix/sp-matrix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "matrix/matrix-test-util.h"
#include "matrix/tp-matrix.h"

namespace kaldi {
namespace {

using testing::HasSubstr;

SpMatrix<double> RandomPosDef(int n) {
  // A A^T is positive semidefinite for any A, and adding 0.1 to the diagonal lifts every
  // eigenvalue to at least about 0.1. The factorizations and the solver therefore have a valid
  // input on every draw.
  Matrix<double> A(n, n + 2);
  A.SetRandn();
  SpMatrix<double> S(n);
  S.AddMat2(1.0, A, kNoTrans, 0.0);
  S.AddToDiag(0.1);
  return S;
}

TEST(SpMatrixTest, PackedForms) {
  SpMatrix<float> S(2);
  S(0, 0) = 1;
  S(1, 0) = 2;
  S(1, 1) = 3;
  // Only (1, 0) was written; reading (0, 1) must reach the same stored element.
  EXPECT_EQ(S(0, 1), 2.0f);
  std::ostringstream text, binary;
  S.Write(text, false);
  S.Write(binary, true);
  EXPECT_EQ(text.str(), "[\n1 \n2 3 ]\n");
  // After the token comes the row count 2 as a four-byte little-endian integer, then 2*3/2 = 3 raw
  // floats for the lower triangle.
  std::string expected = Bytes({'F', 'P', ' ', 4, 2, 0, 0, 0});
  for (float f : {1.0f, 2.0f, 3.0f}) expected.append(reinterpret_cast<char *>(&f), 4);
  EXPECT_EQ(binary.str(), expected);
  for (const std::string &s : {text.str(), binary.str()}) {
    bool is_binary = (s == binary.str());
    std::istringstream is(s);
    // The stream holds float values, so reading into double also covers the conversion between
    // precisions.
    SpMatrix<double> back;
    back.Read(is, is_binary);
    EXPECT_EQ(back.NumRows(), 2);
    EXPECT_EQ(back(1, 0), 2.0);
    EXPECT_EQ(back(1, 1), 3.0);
  }
  struct Case {
    std::string input;
    bool binary;
    std::string message;
  };
  // Two text values fit no triangle, since valid counts run 1, 3, 6. The size 9 calls for 45
  // elements with none following, and the huge sizes must be reported as an error from the
  // stream's length.
  for (const Case &c : std::vector<Case>{
           {"[ 1 2 ]", false, "is not the size of a packed matrix"},
           {"[ 1 2 3", false, "EOF while reading packed matrix data"},
           {"FM ", true, "Failed to read packed matrix from stream.  : Expected token FP, got FM"},
           {Bytes({'F', 'P', ' ', 4, 9, 0, 0, 0}), true, "past the end of the stream"},
           {Bytes({'F', 'P', ' ', 4, 0xFF, 0xFF, 0xFF, 0x7F}), true, "past the end of the stream"},
           {"FP 2147483647 1 2 ", false, "past the end of the stream"},
           // The size is the last thing in the stream, so nothing is left for the values.
           {"FP 0222222", false, "past the end of the stream"}}) {
    std::istringstream is(c.input);
    SpMatrix<float> m;
    EXPECT_THAT(ErrorOf([&] { m.Read(is, c.binary); }), HasSubstr(c.message)) << c.input;
  }
}

TEST(SpMatrixTest, InverseCholeskyAndLogDet) {
  SpMatrix<double> S = RandomPosDef(4);
  SpMatrix<double> inv(S);
  double logdet;
  inv.Invert(&logdet);
  Matrix<double> full(S), full_inv(inv), prod(4, 4);
  prod.AddMatMat(1.0, full, kNoTrans, full_inv, kNoTrans, 0.0);
  EXPECT_TRUE(prod.IsUnit(1e-9));
  // The two values come from separate routes, Cholesky on S and general inversion on its copy, so
  // agreement checks both.
  EXPECT_NEAR(S.LogPosDefDet(), logdet, 1e-9);
  TpMatrix<double> L(4);
  L.Cholesky(S);
  Matrix<double> Lfull(L), LLt(4, 4);
  LLt.AddMatMat(1.0, Lfull, kNoTrans, Lfull, kTrans, 0.0);
  EXPECT_TRUE(LLt.ApproxEqual(full, 1e-10));
  TpMatrix<double> Linv(L);
  Linv.Invert();
  Matrix<double> Linv_full(Linv), I(4, 4);
  I.AddMatMat(1.0, Lfull, kNoTrans, Linv_full, kNoTrans, 0.0);
  EXPECT_TRUE(I.IsUnit(1e-9));
  // The diagonal 1, -1 has determinant -1, so no real Cholesky factor exists: one method must
  // raise an error and the other return false.
  SpMatrix<double> indefinite(2);
  indefinite(0, 0) = 1;
  indefinite(1, 1) = -1;
  EXPECT_THAT(ErrorOf([&] { indefinite.LogPosDefDet(); }), HasSubstr("not positive definite"));
  EXPECT_FALSE(indefinite.IsPosDef());
}

TEST(SpMatrixTest, ProductsAndSolver) {
  SpMatrix<double> A = RandomPosDef(5);
  Matrix<double> M(3, 5);
  M.SetRandn();
  SpMatrix<double> MAMt(3);
  MAMt.AddMat2Sp(1.0, M, kNoTrans, A, 0.0);
  // The reference result multiplies full matrices in the same order, without packed storage.
  Matrix<double> Afull(A), tmp(3, 5), expected(3, 3);
  tmp.AddMatMat(1.0, M, kNoTrans, Afull, kNoTrans, 0.0);
  expected.AddMatMat(1.0, tmp, kNoTrans, M, kTrans, 0.0);
  EXPECT_TRUE(Matrix<double>(MAMt).ApproxEqual(expected, 1e-10));
  Vector<double> v(5), w(5);
  v.SetRandn();
  w.AddSpVec(1.0, A, v, 0.0);
  EXPECT_NEAR(VecSpVec(v, A, v), VecVec(v, w), 1e-10);
  EXPECT_NEAR(TraceSpSp(A, A), TraceMatMat(Afull, Afull), 1e-9);
  // x starts at zero and w = A v, so the solver must recover v. The default options allow up to
  // five iterations here, enough in exact arithmetic for dimension 5; the tolerance of 1e-6 leaves
  // room for rounding.
  Vector<double> x(5);
  LinearCgdOptions opts;
  LinearCgd(opts, A, w, &x);
  EXPECT_TRUE(x.ApproxEqual(v, 1e-6));
}

}  // namespace
}  // namespace kaldi
