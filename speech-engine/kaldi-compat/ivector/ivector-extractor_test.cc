/*
 * Exercises the extractor three ways: a real model read from a file, a small random model built in
 * memory, and inputs that must be rejected. SmallExtractor supplies the model for the last two, so
 * only the first test depends on a fixture. The tests run calls that may raise an error through
 * ErrorOf and compare its text with an empty string for success or with a message fragment for
 * failure.
 */
#include "ivector/ivector-extractor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "base/kaldi-error-test-util.h"
#include "util/kaldi-io.h"

namespace kaldi {
namespace {

using testing::HasSubstr;

IvectorExtractor SmallExtractor() {
  int32 num_gauss = 3, feat_dim = 4, ivector_dim = 2;
  Vector<double> w_vec(num_gauss);
  w_vec.Set(1.0 / num_gauss);
  std::vector<Matrix<double>> M(num_gauss, Matrix<double>(feat_dim, ivector_dim));
  std::vector<SpMatrix<double>> sigma_inv(num_gauss, SpMatrix<double>(feat_dim));
  for (int32 i = 0; i < num_gauss; i++) {
    M[i].SetRandn();
    Matrix<double> A(feat_dim, feat_dim);
    A.SetRandn();
    // A times its transpose is only positive semidefinite; the identity added next makes it
    // positive definite, so every random draw can be inverted and has a finite log determinant.
    sigma_inv[i].AddMat2(1.0, A, kNoTrans, 0.0);
    sigma_inv[i].AddToDiag(1.0);
  }
  IvectorExtractor extractor;
  ErrorOf([&] { extractor.SetParameters(w_vec, M, sigma_inv, 5.5); });
  return extractor;
}

TEST(IvectorExtractorTest, RealExtractorReadsWithItsDimensions) {
  IvectorExtractor extractor;
  std::string path = std::string(ORVANE_SHARED_DIR) +
                     "/fixtures/kaldi-generated/model/export/ivector_extractor/final.ie";
  EXPECT_EQ(ErrorOf([&] { ReadKaldiObject(path, &extractor); }), "");
  EXPECT_EQ(extractor.NumGauss(), 32);
  EXPECT_EQ(extractor.FeatDim(), 40);
  EXPECT_EQ(extractor.IvectorDim(), 100);
  EXPECT_FALSE(extractor.IvectorDependentWeights());
  EXPECT_NEAR(extractor.PriorOffset(), 289.4415, 1e-4);
  // Each row of U is one packed symmetric matrix, 5050 entries for 100 dimensions.
  EXPECT_EQ(extractor.U().NumCols(), 100 * 101 / 2);
}

TEST(IvectorExtractorTest, DerivedQuantitiesAndRoundTrips) {
  IvectorExtractor extractor = SmallExtractor();
  for (int32 i = 0; i < extractor.NumGauss(); i++) {
    Matrix<double> sigma_inv(extractor.SigmaInv(i)), expected_u(2, 2), tmp(4, 2);
    // Recomputes the product with full matrices to check the packed row entry by entry. Packed
    // order is the lower triangle by rows: (0,0), (1,0), (1,1).
    tmp.AddMatMat(1.0, sigma_inv, kNoTrans, extractor.M(i), kNoTrans, 0.0);
    expected_u.AddMatMat(1.0, extractor.M(i), kTrans, tmp, kNoTrans, 0.0);
    // The tolerance is relative because U is held in float, whose rounding error grows with the
    // value.
    EXPECT_NEAR(extractor.U()(i, 0), expected_u(0, 0), 1e-6 * std::abs(expected_u(0, 0)));
    EXPECT_NEAR(extractor.U()(i, 1), expected_u(1, 0), 1e-6 * std::abs(expected_u(1, 0)));
    EXPECT_NEAR(extractor.U()(i, 2), expected_u(1, 1), 1e-6 * std::abs(expected_u(1, 1)));
    double log_det_inv;
    Matrix<double> copy(sigma_inv);
    copy.Invert(&log_det_inv);
    // Invert reports the log determinant of the matrix it was given, here the inverse covariance,
    // so the covariance's own is its negative. The 4 is the feature dimension.
    EXPECT_NEAR(extractor.Gconsts()(i), -0.5 * (-log_det_inv + 4 * M_LOG_2PI), 1e-9);
  }
  for (bool binary : {true, false}) {
    std::ostringstream os;
    // The text round trip must hold to 1e-12, which the default stream precision of 6 digits would
    // not give; 17 digits recover any double.
    os.precision(17);
    extractor.Write(os, binary);
    std::istringstream is(os.str());
    IvectorExtractor back;
    EXPECT_EQ(ErrorOf([&] { back.Read(is, binary); }), "");
    EXPECT_TRUE(back.M(2).ApproxEqual(extractor.M(2), 1e-12));
    EXPECT_TRUE(back.Gconsts().ApproxEqual(extractor.Gconsts(), 1e-12));
    EXPECT_EQ(back.PriorOffset(), 5.5);
  }
}

TEST(IvectorExtractorTest, ReadErrors) {
  IvectorExtractor extractor = SmallExtractor();
  std::ostringstream os;
  extractor.Write(os, false);
  std::string text = os.str();
  struct Case {
    std::string input;
    std::string message;
  };
  std::string bad_count = text;
  // Swaps five characters for five, so the count is the only thing that changes.
  bad_count.replace(bad_count.find("<M> 3"), 5, "<M> 0");
  std::string truncated = text.substr(0, text.size() / 2);
  for (const Case &c : std::vector<Case>{{"", "Failed to read token"},
                                         {"<Ivector> ", "Expected token \"<IvectorExtractor>\""},
                                         {bad_count, "invalid number of Gaussians 0"},
                                         {truncated, "Failed to read"}}) {
    std::istringstream is(c.input);
    IvectorExtractor e;
    EXPECT_THAT(ErrorOf([&] { e.Read(is, false); }), HasSubstr(c.message));
  }
  SpMatrix<double> wrong(3);
  wrong.SetUnit();
  std::vector<SpMatrix<double>> sigma_inv(3, wrong);
  std::vector<Matrix<double>> M(3, Matrix<double>(4, 2));
  Vector<double> w_vec(3);
  EXPECT_THAT(ErrorOf([&] { extractor.SetParameters(w_vec, M, sigma_inv, 0); }),
              HasSubstr("Gaussian 0 has projection 4 x 2 and inverse covariance of size 3"));
  // An i-vector dimension whose derived sizes overflow.
  SpMatrix<double> unit(1);
  unit.SetUnit();
  Vector<double> one_weight(1);
  one_weight.Set(1.0);
  // The packed size needs 46341 * 46342 = 2147534622, above the int32 maximum of 2147483647, while
  // 46340 * 46341 = 2147441940 still fits. One Gaussian and one feature dimension keep the
  // matrices small.
  EXPECT_THAT(
      ErrorOf([&] { extractor.SetParameters(one_weight, {Matrix<double>(1, 46341)}, {unit}, 0); }),
      HasSubstr("i-vector dimension 46341 is too large"));
}

}  // namespace
}  // namespace kaldi
