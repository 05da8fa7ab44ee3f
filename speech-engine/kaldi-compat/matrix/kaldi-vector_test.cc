/*
 * Exercises Vector and SubVector through their public calls: writing and reading in both stream
 * forms, the error text of failed reads, in-place arithmetic and products with a Matrix. The
 * reading tests run tables of inputs, where a row pairs stream content with the expected values or
 * message, so a new format rule is covered by adding a row. The arithmetic tests change the same
 * vectors step by step, so an expected number depends on the statements before it.
 */
#include "matrix/kaldi-vector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "matrix/kaldi-matrix.h"
#include "matrix/matrix-test-util.h"

namespace kaldi {
namespace {

using testing::HasSubstr;

Vector<float> MakeVector(std::initializer_list<float> values) {
  Vector<float> v(static_cast<MatrixIndexT>(values.size()));
  MatrixIndexT i = 0;
  for (float x : values) v(i++) = x;
  return v;
}

TEST(VectorTest, BinaryLayoutAndRoundTrips) {
  Vector<float> v = MakeVector({1, 2});
  std::ostringstream os;
  v.Write(os, true);
  // The size is a byte 4 followed by the int32 2, low byte first. The floats use the same byte
  // order: 1.0f is 0x3F800000 and 2.0f is 0x40000000.
  EXPECT_EQ(os.str(), Bytes({'F', 'V', ' ', 4, 2, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}));
  for (bool binary : {true, false}) {
    Vector<float> w = MakeVector({0.1f, -3e-10f, 12345678.0f, 0.0f});
    std::ostringstream out;
    // Nine significant digits let a float survive the trip through text; the stream's default of
    // six would lose part of 12345678.
    out.precision(9);
    w.Write(out, binary);
    // Reading float data into a double vector also covers the conversion between the two
    // precisions.
    Vector<double> wide;
    std::istringstream in(out.str());
    wide.Read(in, binary);
    Vector<float> back(wide);
    EXPECT_TRUE(back.ApproxEqual(w, 1e-7)) << binary;
  }
}

TEST(VectorTest, TextForms) {
  std::ostringstream os;
  MakeVector({1, 2.5}).Write(os, false);
  Vector<float>().Write(os, false);
  EXPECT_EQ(os.str(), " [ 1 2.5 ]\n [ ]\n");

  struct Case {
    std::string text;
    std::vector<float> values;
    int next;  // next character after the read
  };
  std::vector<Case> cases = {
      {" [ 1 2 ]\nx", {1, 2}, 'x'},
      {"[]", {}, -1},
      {"[ -1.5\t3 ]\r\nx", {-1.5, 3}, 'x'},
      {"[ 1 INF nan ]", {1, INFINITY, NAN}, -1},
  };
  for (const Case &c : cases) {
    std::istringstream is(c.text);
    Vector<float> v;
    {
      // The INF and nan words make the reader warn, so the capture surrounds just the read.
      LogCapture silenced;
      v.Read(is, false);
    }
    ASSERT_EQ(v.Dim(), static_cast<MatrixIndexT>(c.values.size())) << c.text;
    for (MatrixIndexT i = 0; i < v.Dim(); i++) {
      // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
      if (std::isnan(c.values[i]))
        EXPECT_TRUE(std::isnan(v(i)));
      else
        EXPECT_EQ(v(i), c.values[i]) << c.text;
    }
    EXPECT_EQ(is.peek(), c.next) << c.text;
  }
}

TEST(VectorTest, ReadErrors) {
  struct Case {
    std::string input;
    bool binary;
    std::string message;
  };
  // "+1" fails as a word because a number must start with '-' or a digit, while "-inf" fails as a
  // number because of its '-'. The size 3 record has two bytes left where twelve are needed, and
  // four 0xFF bytes make the size -1.
  std::vector<Case> cases = {
      {"", false, "EOF while trying to read vector"},
      {"( 1 2 )", false, "Expected \"[\" but got ("},
      {"[ 1\n2 ]", false, "Newline found while reading vector (maybe it's a matrix?)"},
      {"[ 1 2 ", false, "EOF while reading vector data."},
      {"[ 1x ]", false, "Expected whitespace after number."},
      {"[ +1 ]", false, "Expecting numeric vector data, got +1"},
      {"[ -inf ]", false, "Failed to read number."},
      {"FM ", true, "Failed to read vector from stream.  : Expected token FV, got FM"},
      {Bytes({'F', 'V', ' ', 4, 3, 0, 0, 0, 0, 0}), true, "truncated stream? (size = 3)"},
      {Bytes({'F', 'V', ' ', 4, 0xFF, 0xFF, 0xFF, 0xFF}), true, "Negative vector dimension"},
  };
  for (const Case &c : cases) {
    std::istringstream is(c.input);
    Vector<float> v;
    EXPECT_THAT(ErrorOf([&] { v.Read(is, c.binary); }), HasSubstr(c.message)) << c.input;
  }
  // A fixed-size view rejects a vector of another dimension.
  Vector<float> storage(3);
  SubVector<float> view(storage, 0, 2);
  std::istringstream is(" [ 1 2 3 ]\n");
  EXPECT_THAT(ErrorOf([&] { view.Read(is, false); }), HasSubstr("size mismatch 2 vs. 3"));
}

TEST(VectorTest, Arithmetic) {
  Vector<float> v = MakeVector({1, 2, 3});
  Vector<float> w = MakeVector({4, 5, 6});
  EXPECT_EQ(VecVec(v, w), 32.0f);
  // v becomes 9 12 15, and the scaling below then makes it 4.5 6 7.5.
  v.AddVec(2.0, w);
  EXPECT_EQ(v(2), 15.0f);
  v.Scale(0.5);
  EXPECT_EQ(v(0), 4.5f);
  EXPECT_EQ(v.Sum(), 4.5f + 6.0f + 7.5f);
  MatrixIndexT index;
  EXPECT_EQ(v.Max(&index), 7.5f);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(w.Min(), 4.0f);
  Vector<float> e = MakeVector({0, 0});
  EXPECT_NEAR(e.LogSumExp(), std::log(2.0f), 1e-6);
  Vector<float> s = MakeVector({1, 2, 3});
  // The return value is the log of the summed exponentials from before the normalization.
  float log_sum = s.ApplySoftMax();
  EXPECT_NEAR(s.Sum(), 1.0f, 1e-6);
  EXPECT_NEAR(log_sum, std::log(std::exp(1.0) + std::exp(2.0) + std::exp(3.0)), 1e-5);
  Vector<float> f = MakeVector({-1, 0.5, 2});
  MatrixIndexT floored;
  f.ApplyFloor(0.0, &floored);
  EXPECT_EQ(floored, 1);
  EXPECT_EQ(f(0), 0.0f);
  f.ApplyPow(2.0);
  EXPECT_EQ(f(2), 4.0f);
  Vector<float> neg = MakeVector({-4});
  EXPECT_THAT(ErrorOf([&] { neg.ApplyPow(0.5); }), HasSubstr("square root of negative"));
  Vector<float> r = MakeVector({1, 2, 3});
  // kCopyData keeps 1 2 3 and zeroes the new tail; removing element 0 then shifts the rest down.
  r.Resize(5, kCopyData);
  EXPECT_EQ(r(2), 3.0f);
  EXPECT_EQ(r(4), 0.0f);
  r.RemoveElement(0);
  EXPECT_EQ(r.Dim(), 4);
  EXPECT_EQ(r(0), 2.0f);
}

TEST(VectorTest, MatrixVectorProducts) {
  Matrix<float> M(2, 3);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) M(i, j) = i * 3 + j;  // [0 1 2; 3 4 5]
  Vector<float> x = MakeVector({1, 1, 1}), y(2);
  // With a last factor of 0.0 the old y drops out, leaving the row sums 0+1+2 and 3+4+5.
  y.AddMatVec(1.0, M, kNoTrans, x, 0.0);
  EXPECT_EQ(y(0), 3.0f);
  EXPECT_EQ(y(1), 12.0f);
  Vector<float> z(3);
  z.AddMatVec(1.0, M, kTrans, y, 0.0);
  EXPECT_EQ(z(2), 2 * 3.0f + 5 * 12.0f);
  Vector<float> rows(3), cols(2);
  rows.AddRowSumMat(1.0, M, 0.0);
  cols.AddColSumMat(1.0, M, 0.0);
  EXPECT_EQ(rows(1), 5.0f);
  EXPECT_EQ(cols(1), 12.0f);
  EXPECT_EQ(VecMatVec(y, M, x), 3.0f * 3 + 12.0f * 12);
  SubVector<float> row(M, 1);
  // Row 1 is 3 4 5; Range(1, 2) starts at offset 1 with length 2, so its element 1 is 5.
  EXPECT_EQ(row(0), 3.0f);
  EXPECT_EQ(row.Range(1, 2)(1), 5.0f);
}

}  // namespace
}  // namespace kaldi
