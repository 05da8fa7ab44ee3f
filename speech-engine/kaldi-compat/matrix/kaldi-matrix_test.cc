/*
 * Checks dense matrices against written bytes, hand-computed values and products worked out
 * element by element. Parsing tests feed literal streams to Read and look at the shape, the last
 * element or the error text. Numeric tests draw random matrices, so they compare two routes to the
 * same result within a tolerance instead of fixed numbers. The view test is one chain in which
 * each step works on the contents left by the step before, so its order matters.
 */
#include "matrix/kaldi-matrix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "matrix/compressed-matrix.h"
#include "matrix/matrix-test-util.h"

namespace kaldi {
namespace {

using testing::HasSubstr;

// Fills row by row from a list that must hold at least rows * cols values, because the iterator
// isn't checked against the end. With 2 x 3 and {1, 2, 3, 4, 5, 6}, m(1, 0) is 4.
Matrix<float> MakeMatrix(int rows, int cols, std::initializer_list<float> values) {
  Matrix<float> m(rows, cols);
  auto it = values.begin();
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) m(r, c) = *it++;
  return m;
}

TEST(MatrixTest, WriteForms) {
  Matrix<float> m = MakeMatrix(2, 2, {1, 2, 3, 4});
  std::ostringstream text, binary, empty;
  m.Write(text, false);
  m.Write(binary, true);
  Matrix<float>().Write(empty, false);
  EXPECT_EQ(text.str(), " [\n  1 2 \n  3 4 ]\n");
  EXPECT_EQ(empty.str(), " [ ]\n");
  // Each dimension is a byte 4, the width of an int32, followed by its four bytes with the lowest
  // first.
  std::string expected = Bytes({'F', 'M', ' ', 4, 2, 0, 0, 0, 4, 2, 0, 0, 0});
  // Only the four elements follow the header, so any padding between rows must stay out of the
  // stream.
  for (float f : {1.0f, 2.0f, 3.0f, 4.0f}) expected.append(reinterpret_cast<char *>(&f), 4);
  EXPECT_EQ(binary.str(), expected);
}

TEST(MatrixTest, RoundTripsAcrossTypesAndModes) {
  Matrix<float> m(3, 5);
  m.SetRandn();
  for (bool binary : {true, false}) {
    std::ostringstream os;
    // Nine significant digits identify a float uniquely; the default six would make the exact
    // comparison below fail in text mode.
    os.precision(9);
    m.Write(os, binary);
    std::istringstream is(os.str());
    // Reading into doubles makes the binary pass go through the conversion from the other element
    // type.
    Matrix<double> wide;
    wide.Read(is, binary);
    Matrix<float> back(wide);
    EXPECT_TRUE(back.Equal(m)) << binary;
  }
}

TEST(MatrixTest, TextReader) {
  struct Case {
    std::string text;
    int rows, cols;
    float last;
  };
  // Rows end at a newline or a semicolon, blank lines add no row, and both empty spellings give 0
  // x 0.
  std::vector<Case> cases = {
      {" [\n  1 2 \n  3 4 ]\n", 2, 2, 4},
      {"[ 1 2 ; 3 4 ]", 2, 2, 4},
      {"[\n\n 1 2 \n\n 3 4 \n ]", 2, 2, 4},
      {"[ 1 2 3 ]", 1, 3, 3},
      {"[]", 0, 0, 0},
      {"[ ]", 0, 0, 0},
      {"[ 1 Infinity ]", 1, 2, INFINITY},
  };
  for (const Case &c : cases) {
    std::istringstream is(c.text);
    Matrix<float> m;
    {
      LogCapture silenced;
      m.Read(is, false);
    }
    EXPECT_EQ(m.NumRows(), c.rows) << c.text;
    EXPECT_EQ(m.NumCols(), c.cols) << c.text;
    // An empty matrix has no last element; the index would be -1.
    if (c.rows > 0) {
      EXPECT_EQ(m(c.rows - 1, c.cols - 1), c.last) << c.text;
    }
  }
}

TEST(MatrixTest, ReadErrors) {
  struct Case {
    std::string input;
    bool binary;
    std::string message;
  };
  // Messages are matched as substrings. In the XYZ case the position is 4 because the three
  // letters and the space after them have been consumed. The bytes FE FF FF FF are -2 as a
  // little-endian int32.
  std::vector<Case> cases = {
      {"[ 1 2\n 3 ]", false, "Matrix has inconsistent #cols"},
      {"[ 1 2 ", false, "EOF while reading matrix data."},
      {"[ .5 ]", false, "Expecting numeric matrix data, got .5"},
      {"1 2", false, "Expected \"[\" but got 1"},
      {"XYZ ", true,
       "Failed to read matrix from stream.  : Expected token FM, got XYZ File position at start "
       "is 0, currently 4"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ ", true, "got ABCDEFGHIJKLMNOPQ..."},
      {Bytes({'F', 'M', ' ', 4, 2, 0, 0, 0, 4, 2, 0, 0, 0, 1, 2}), true, "past the end"},
      {Bytes({'F', 'M', ' ', 4, 0, 0, 0, 0, 4, 2, 0, 0, 0}), true, "Invalid matrix size 0 x 2"},
      {Bytes({'F', 'M', ' ', 4, 0xFE, 0xFF, 0xFF, 0xFF, 4, 2, 0, 0, 0}), true,
       "Invalid matrix size -2 x 2"},
      // A compressed header whose column headers alone take more than 2^31 bytes.
      {Bytes({'C', 'M', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x10}), true,
       "Compressed matrix data of 1 x 268435456 is past the end of the stream"},
  };
  for (const Case &c : cases) {
    std::istringstream is(c.input);
    Matrix<float> m;
    EXPECT_THAT(ErrorOf([&] { m.Read(is, c.binary); }), HasSubstr(c.message)) << c.input;
  }
}

TEST(MatrixTest, CompressedFormsDecompress) {
  auto header = [](const char *token, float min, float range, int32 rows, int32 cols) {
    std::string s = token;
    s.append(reinterpret_cast<char *>(&min), 4);
    s.append(reinterpret_cast<char *>(&range), 4);
    s.append(reinterpret_cast<char *>(&rows), 4);
    s.append(reinterpret_cast<char *>(&cols), 4);
    return s;
  };
  // CM3: 8-bit linear codes, row-major.
  std::string cm3 = header("CM3 ", -1.0f, 2.0f, 1, 3) + Bytes({0, 255, 51});
  // CM2: 16-bit linear codes.
  std::string cm2 = header("CM2 ", 0.0f, 65535.0f, 2, 1);
  // A range of 65535 over 16-bit codes makes one step equal to 1, so code 7 decodes to 7.
  for (uint16 v : {uint16(7), uint16(65535)}) cm2.append(reinterpret_cast<char *>(&v), 2);
  // CM: per-column quantiles 0, 1, 3, 4 (times range / 65535) and 8-bit codes.
  std::string cm1 = header("CM ", 0.0f, 65535.0f, 3, 1);
  // The quantiles belong to codes 0, 64, 192 and 255 and have those same values, so interpolation
  // returns the code itself: 128 lies halfway between 64 and 192.
  for (uint16 v : {uint16(0), uint16(64), uint16(192), uint16(255)})
    cm1.append(reinterpret_cast<char *>(&v), 2);
  cm1 += Bytes({32, 128, 255});
  struct Case {
    std::string bytes;
    std::vector<float> values;
  };
  for (const Case &c : std::vector<Case>{{cm3, {-1.0f, 1.0f, -1.0f + 51 * (2.0f / 255)}},
                                         {cm2, {7.0f, 65535.0f}},
                                         {cm1, {32.0f, 128.0f, 255.0f}}}) {
    std::istringstream is(c.bytes);
    Matrix<float> m;
    m.Read(is, true);
    // Stops the test on a wrong shape, since the loop below indexes got by the expected count.
    ASSERT_EQ(m.NumRows() * m.NumCols(), static_cast<int>(c.values.size()));
    std::vector<float> got;
    for (int r = 0; r < m.NumRows(); r++)
      for (int col = 0; col < m.NumCols(); col++) got.push_back(m(r, col));
    for (size_t i = 0; i < c.values.size(); i++) EXPECT_NEAR(got[i], c.values[i], 1e-3);
  }
}

TEST(MatrixTest, ProductsAgreeWithDefinitions) {
  Matrix<double> A(3, 4), B(4, 2), C(3, 2);
  A.SetRandn();
  B.SetRandn();
  C.AddMatMat(1.0, A, kNoTrans, B, kNoTrans, 0.0);
  // Transposing the stored matrices and passing kTrans cancels out, so C2 must equal C.
  Matrix<double> At(A, kTrans), Bt(B, kTrans), C2(3, 2);
  C2.AddMatMat(1.0, At, kTrans, Bt, kTrans, 0.0);
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 2; j++) {
      double sum = 0;
      for (int k = 0; k < 4; k++) sum += A(i, k) * B(k, j);
      EXPECT_NEAR(C(i, j), sum, 1e-12);
      EXPECT_NEAR(C2(i, j), sum, 1e-12);
    }
  }
  // The trace of A times its own transpose is the sum of its squared elements, the squared
  // Frobenius norm.
  EXPECT_NEAR(TraceMatMat(A, At), A.FrobeniusNorm() * A.FrobeniusNorm(), 1e-10);
  Matrix<double> S(3, 3);
  S.SymAddMat2(1.0, A, kNoTrans, 0.0);
  Matrix<double> S2(3, 3);
  S2.AddMatMat(1.0, A, kNoTrans, A, kTrans, 0.0);
  EXPECT_TRUE(S.ApproxEqual(S2, 1e-10));
}

TEST(MatrixTest, InvertAndDeterminant) {
  Matrix<double> M(3, 3);
  M.SetRandn();
  // The added diagonal makes a nearly singular draw unlikely, which the tight tolerances below
  // depend on.
  M.AddToDiag(3.0);
  // Invert works in place, so the original is kept for the product and the determinant.
  Matrix<double> inv(M);
  double log_det, sign;
  inv.Invert(&log_det, &sign);
  Matrix<double> I(3, 3);
  I.AddMatMat(1.0, M, kNoTrans, inv, kNoTrans, 0.0);
  EXPECT_TRUE(I.IsUnit(1e-10));
  // Cofactor expansion along the first row, independent of the LU route.
  double det = M(0, 0) * (M(1, 1) * M(2, 2) - M(1, 2) * M(2, 1)) -
               M(0, 1) * (M(1, 0) * M(2, 2) - M(1, 2) * M(2, 0)) +
               M(0, 2) * (M(1, 0) * M(2, 1) - M(1, 1) * M(2, 0));
  EXPECT_NEAR(sign * std::exp(log_det), det, 1e-9 * std::abs(det));
  // A new matrix is filled with zeros, hence singular.
  Matrix<double> singular(2, 2);
  EXPECT_THAT(ErrorOf([&] { singular.Invert(); }), HasSubstr("singular"));
}

TEST(MatrixTest, ViewsCopiesAndResizing) {
  Matrix<float> m = MakeMatrix(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(m.Stride() % 4, 0);
  EXPECT_GE(m.Stride(), 3);
  // Row 1, columns 1 and 2, so the block is {5, 6}. It shares m's storage, and scaling it turns
  // those elements of m into 50 and 60.
  SubMatrix<float> block = m.Range(1, 1, 1, 2);
  EXPECT_EQ(block(0, 1), 6.0f);
  block.Scale(10.0);
  EXPECT_EQ(m(1, 2), 60.0f);
  EXPECT_EQ(m.ColRange(2, 1)(0, 0), 3.0f);
  EXPECT_EQ(m.RowRange(1, 1).NumRows(), 1);
  Matrix<float> t(m, kTrans);
  EXPECT_EQ(t.NumRows(), 3);
  EXPECT_EQ(t(2, 1), 60.0f);
  // The overlap of 2 x 3 and 3 x 2 is the top left 2 x 2 block; the added third row becomes zero.
  m.Resize(3, 2, kCopyData);
  EXPECT_EQ(m(1, 1), 50.0f);
  EXPECT_EQ(m(2, 0), 0.0f);
  m.Transpose();
  EXPECT_EQ(m.NumRows(), 2);
  EXPECT_EQ(m(1, 1), 50.0f);
  Matrix<float> src = MakeMatrix(2, 2, {1, 2, 3, 4}), dst(3, 2);
  // Takes source row 1, then a zero row, then source row 0.
  MatrixIndexT indices[] = {1, -1, 0};
  dst.CopyRows(src, indices);
  EXPECT_EQ(dst(0, 0), 3.0f);
  EXPECT_EQ(dst(1, 1), 0.0f);
  EXPECT_EQ(dst(2, 1), 2.0f);
  Vector<float> bias(2);
  bias(1) = 1.0f;
  dst.AddVecToRows(1.0, bias);
  EXPECT_EQ(dst(1, 1), 1.0f);
  Matrix<float> packed(2, 3, kSetZero, kStrideEqualNumCols);
  EXPECT_EQ(packed.Stride(), 3);
}

}  // namespace
}  // namespace kaldi
