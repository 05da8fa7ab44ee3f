/*
 * Exercises the mixture through its public interface: model files on disk, a write and read round
 * trip, scores against a directly computed density, and malformed text input. The error cases go
 * through a local helper that turns a failed read into its message, so that one string comparison
 * covers both success and failure. Random means are used where the expected values can be worked
 * out from the model itself.
 */
#include "gmm/diag-gmm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "base/kaldi-error-test-util.h"
#include "util/kaldi-io.h"

namespace kaldi {
namespace {

using testing::HasSubstr;

// Yields the error message of reading the input, or an empty string when the read succeeds. The
// call inside is qualified because the plain name would find this function, which takes other
// arguments.
std::string ErrorOf(const std::string &input, bool binary) {
  std::istringstream is(input);
  DiagGmm gmm;
  return kaldi::ErrorOf([&] { gmm.Read(is, binary); });
}

// Component 1 has variances 0.5, 0.5 and 2, so a mix-up of variance and inverse variance or of
// dimensions shows in its likelihood.
DiagGmm SmallGmm() {
  Vector<BaseFloat> weights(2);
  weights(0) = 0.25;
  weights(1) = 0.75;
  Matrix<BaseFloat> means(2, 3), vars(2, 3);
  means.SetRandn();
  vars.Set(0.5);
  vars(1, 2) = 2.0;
  DiagGmm gmm;
  gmm.SetParameters(weights, means, vars);
  return gmm;
}

TEST(DiagGmmTest, RealUbmsReadWithTheirStoredGconsts) {
  struct Case {
    std::string path;
    int32 num_gauss;
    float gconst_tolerance;  // the older real file's gconsts differ in the last bits
  };
  std::string fixtures = std::string(ORVANE_SHARED_DIR) + "/fixtures/";
  for (const Case &c : std::vector<Case>{
           {fixtures + "kaldi-real/final.dubm", 512, 1e-5},
           {fixtures + "kaldi-generated/model/export/ivector_extractor/final.dubm", 32, 0}}) {
    bool binary;
    Input ki(c.path, &binary);
    ASSERT_TRUE(binary);
    // The stored gconsts come first in the file; the reader recomputes them.
    std::istream &is = ki.Stream();
    // The file is walked by hand only as far as the stored gconsts; the model itself is then
    // loaded from the path afresh.
    ExpectToken(is, binary, "<DiagGMM>");
    ExpectToken(is, binary, "<GCONSTS>");
    Vector<BaseFloat> stored;
    stored.Read(is, binary);
    DiagGmm gmm;
    ReadKaldiObject(c.path, &gmm);
    EXPECT_EQ(gmm.NumGauss(), c.num_gauss);
    EXPECT_EQ(gmm.Dim(), 40);
    EXPECT_NEAR(gmm.weights().Sum(), 1.0, 1e-4);
    // The tolerance is relative to the stored value: at 1e-5 a gconst of -100 may differ by 0.001,
    // while a tolerance of 0 demands exact equality.
    for (int32 i = 0; i < stored.Dim(); i++)
      EXPECT_NEAR(gmm.gconsts()(i), stored(i), c.gconst_tolerance * std::abs(stored(i))) << i;
  }
}

TEST(DiagGmmTest, RoundTripsAndLikelihoods) {
  DiagGmm gmm = SmallGmm();
  for (bool binary : {true, false}) {
    std::ostringstream os;
    // Nine significant digits identify a float uniquely, which lets the text round trip be
    // compared with exact equality below.
    os.precision(9);
    gmm.Write(os, binary);
    std::istringstream is(os.str());
    DiagGmm back;
    back.Read(is, binary);
    EXPECT_TRUE(back.means_invvars().Equal(gmm.means_invvars()));
    EXPECT_TRUE(back.gconsts().ApproxEqual(gmm.gconsts(), 1e-6));
  }
  // Direct evaluation of the density of component 1 at x.
  Vector<BaseFloat> x(3);
  x.SetRandn();
  Vector<BaseFloat> loglikes;
  gmm.LogLikelihoods(x, &loglikes);
  double expected = std::log(0.75);
  for (int d = 0; d < 3; d++) {
    double var = (d == 2 ? 2.0 : 0.5);
    // The model stores mean times inverse variance, so multiplying by the variance gives the
    // random mean back.
    double mean = gmm.means_invvars()(1, d) * var;
    expected += -0.5 * std::log(2 * M_PI * var) - 0.5 * (x(d) - mean) * (x(d) - mean) / var;
  }
  EXPECT_NEAR(loglikes(1), expected, 1e-4);
  Matrix<BaseFloat> frames(1, 3), frame_loglikes;
  frames.CopyRowFromVec(x, 0);
  gmm.LogLikelihoods(frames, &frame_loglikes);
  // The matrix overload has to agree with the vector overload on the same frame.
  EXPECT_NEAR(frame_loglikes(0, 1), loglikes(1), 1e-4);
}

TEST(DiagGmmTest, OptionalGconstsAndErrors) {
  // One component in one dimension with weight 1, mean 0 and variance 1, without gconsts, is the
  // smallest model the reader accepts.
  std::string body = "<WEIGHTS> [ 1 ]\n<MEANS_INVVARS> [\n 0 ]\n<INV_VARS> [\n 1 ]\n";
  EXPECT_EQ(ErrorOf("<DiagGMM> " + body + "</DiagGMM> ", false), "");
  EXPECT_EQ(ErrorOf("<DiagGMMBegin> " + body + "<DiagGMMEnd> ", false), "");
  EXPECT_EQ(ErrorOf("<Gmm> ", false), "Expected <DiagGMM>, got <Gmm>");
  EXPECT_EQ(ErrorOf("<DiagGMM> <MEANS> ", false),
            "DiagGmm::Read, expected <WEIGHTS> or <GCONSTS>, got <MEANS>");
  EXPECT_EQ(ErrorOf("<DiagGMM> " + body + "<End> ", false), "Expected </DiagGMM>, got <End>");
  EXPECT_EQ(ErrorOf("<DiagGMM> <WEIGHTS> [ 1 ]\n<INV_VARS> ", false),
            "Expected token \"<MEANS_INVVARS>\", got instead \"<INV_VARS>\".");
  EXPECT_THAT(ErrorOf("", false), HasSubstr("ReadToken, failed to read token"));
  // The check after reading looks at sizes and weights only, so a NaN among the means gets as far
  // as the gconst computation and is reported there.
  EXPECT_EQ(ErrorOf("<DiagGMM> <WEIGHTS> [ 1 ]\n<MEANS_INVVARS> [\n nan ]\n<INV_VARS> [\n 1 ]\n"
                    "</DiagGMM> ",
                    false),
            "At component 0, not a number in gconst computation");
}

TEST(DiagGmmTest, RefusesParametersThatMakeNoModel) {
  // The inverse variances stay a 1 x 1 matrix, so a second weight or a second mean column is
  // enough to make the sizes disagree.
  auto gmm = [](const std::string &weights, const std::string &means) {
    return "<DiagGMM> <WEIGHTS> [ " + weights + " ]\n<MEANS_INVVARS> [\n " + means +
           " ]\n<INV_VARS> [\n 1 ]\n</DiagGMM> ";
  };
  struct Case {
    std::string text;
    std::string message;
  };
  // These have to surface as errors with a message, which is why they are caught before
  // ComputeGconsts, where a bad weight would fail an assertion.
  for (const Case &c : std::vector<Case>{
           {gmm("-0.5", "0"), "<WEIGHTS> holds the negative or NaN weight -0.5 at component 0"},
           {gmm("nan", "0"), "<WEIGHTS> holds the negative or NaN weight nan at component 0"},
           {gmm("0.5 0.5", "0"),
            "2 <WEIGHTS> but <MEANS_INVVARS> of 1 x 1 and <INV_VARS> of 1 x 1"},
           {gmm("1", "0 0"), "1 <WEIGHTS> but <MEANS_INVVARS> of 1 x 2 and <INV_VARS> of 1 x 1"},
       }) {
    EXPECT_THAT(ErrorOf(c.text, false), HasSubstr(c.message)) << c.text;
  }
}

}  // namespace
}  // namespace kaldi
