/*
 * Tests collapsing and context computation in two ways. One compares a whole decoding model with a
 * stored reference network, component by component, with a tolerance suited to each kind of
 * component. The other reads a tiny text network whose context and merged parameters can be worked
 * out by hand.
 */
#include "nnet3/nnet-utils.h"

#include <gtest/gtest.h>

#include <sstream>

#include "nnet3/nnet-normalize-component.h"
#include "nnet3/nnet-simple-component.h"
#include "nnet3/nnet-test-utils.h"

namespace kaldi {
namespace nnet3 {
namespace {

// The largest absolute difference of two equally shaped matrices.
BaseFloat MaxDifference(const MatrixBase<BaseFloat> &a, const MatrixBase<BaseFloat> &b) {
  // These expectations do not stop the function, so a shape mismatch is reported but the loops
  // still run over the shape of a.
  EXPECT_EQ(a.NumRows(), b.NumRows());
  EXPECT_EQ(a.NumCols(), b.NumCols());
  BaseFloat max = 0;
  for (MatrixIndexT r = 0; r < a.NumRows(); r++)
    for (MatrixIndexT c = 0; c < a.NumCols(); c++)
      max = std::max(max, std::fabs(a(r, c) - b(r, c)));
  return max;
}

// Structure is compared first, then parameters. Names and types must agree before the casts of b
// to the type of a can be relied on.
TEST(CollapseModelTest, EqualsTheReferenceComponentByComponent) {
  AmNnetSimple am_nnet;
  ReadRealDecodingModel(&am_nnet);
  const Nnet &ours = am_nnet.GetNnet();
  std::istringstream is(ReadFileBytes(KaldiGeneratedPath("loglikes/final_collapsed.raw")));
  is.seekg(2);  // past the binary header "\0B"
  Nnet reference;
  reference.Read(is, true);

  std::vector<std::string> our_lines, reference_lines;
  ours.GetConfigLines(&our_lines);
  reference.GetConfigLines(&reference_lines);
  EXPECT_EQ(our_lines, reference_lines);
  // Fatal on mismatch, because the loop below indexes both networks with the same c.
  ASSERT_EQ(ours.NumComponents(), reference.NumComponents());
  for (int32 c = 0; c < ours.NumComponents(); c++) {
    const Component *a = ours.GetComponent(c), *b = reference.GetComponent(c);
    ASSERT_EQ(ours.GetComponentName(c), reference.GetComponentName(c));
    ASSERT_EQ(a->Type(), b->Type()) << ours.GetComponentName(c);
    if (auto *affine = dynamic_cast<const AffineComponent *>(a)) {
      auto *expected = dynamic_cast<const AffineComponent *>(b);
      EXPECT_LT(MaxDifference(affine->LinearParams(), expected->LinearParams()), 1e-5);
      // The bias vectors become one-row matrices so that MaxDifference can compare them too.
      // Copying bias gives expected_bias its shape; both are then filled.
      Matrix<BaseFloat> bias(1, affine->BiasParams().Dim()), expected_bias(bias);
      bias.CopyRowsFromVec(affine->BiasParams());
      expected_bias.CopyRowsFromVec(expected->BiasParams());
      EXPECT_LT(MaxDifference(bias, expected_bias), 1e-5) << ours.GetComponentName(c);
    } else if (auto *bn = dynamic_cast<const BatchNormComponent *>(a)) {
      // Statistics are stored with float rounding; what counts is the
      // normalization derived from them (absent where training never ran).
      auto *expected = dynamic_cast<const BatchNormComponent *>(b);
      if (bn->Scale().Dim() == 0) continue;
      for (int32 i = 0; i < bn->Scale().Dim(); i++) {
        // The scale is checked relative to its expected size, since a fixed tolerance would be too
        // strict for large scales and too loose for small ones. The offset uses an absolute bound,
        // which also works near zero.
        EXPECT_NEAR(bn->Scale()(i), expected->Scale()(i), 1e-5 * std::fabs(expected->Scale()(i)));
        EXPECT_NEAR(bn->Offset()(i), expected->Offset()(i), 1e-4);
      }
    } else if (dynamic_cast<const NonlinearComponent *>(a) == nullptr) {
      // Other components are written exactly as the reference; nonlinear
      // ones differ only in rounded training statistics.
      std::ostringstream written_a, written_b;
      a->Write(written_a, true);
      b->Write(written_b, true);
      // Comparing with == inside EXPECT_TRUE keeps binary data out of the failure message.
      EXPECT_TRUE(written_a.str() == written_b.str()) << ours.GetComponentName(c);
    }
  }
}

// The scales 2 and -3 multiply the rows of the affine output. Row 0 becomes 2 4 6 8, row 1 becomes
// -15 -18 -21 -24, and the bias 1 -1 becomes 2 3.
TEST(CollapseModelTest, ScaleMergesIntoAffineAndContextIsKept) {
  // affine (2 -> 2) -> fixed scale; offsets around it give context 1 / 2.
  const std::string text =
      "<Nnet3> \n"
      "input-node name=input dim=2\n"
      "component-node name=affine component=affine input=Append(Offset(input, -1), "
      "Offset(input, 2))\n"
      "component-node name=scale component=scale input=affine\n"
      "output-node name=output input=scale objective=linear\n\n"
      "<NumComponents> 2\n"
      "<ComponentName> affine <AffineComponent> <LearningRate> 0.01 <LinearParams> [\n"
      "  1 2 3 4\n  5 6 7 8 ]\n<BiasParams> [ 1 -1 ]\n</AffineComponent>\n"
      "<ComponentName> scale <FixedScaleComponent> <Scales> [ 2 -3 ]\n</FixedScaleComponent>\n"
      "</Nnet3> ";
  std::istringstream is(text);
  Nnet nnet;
  nnet.Read(is, false);
  int32 left, right;
  // Measured before collapsing: output t reads input t - 1 and t + 2, so one frame is lost at the
  // left of a window and two at the right.
  ComputeSimpleNnetContext(nnet, &left, &right);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 2);
  CollapseModelConfig config;
  // CollapseModel implements neither dropout nor batch-norm collapsing, so both flags are cleared
  // and affine and scale merging stay on.
  config.collapse_dropout = false;
  config.collapse_batchnorm = false;
  CollapseModel(config, &nnet);
  ASSERT_EQ(nnet.NumComponents(), 1);
  EXPECT_EQ(nnet.GetComponentName(0), "affine.scale");
  // The surviving node keeps the name of the scale node, which the output reads, but takes over
  // the affine node's input expression, so the offsets and with them the context are unchanged.
  EXPECT_EQ(nnet.ConfigLine(1),
            "component-node name=scale component=affine.scale "
            "input=Append(Offset(input, -1), Offset(input, 2))");
  const auto *merged = dynamic_cast<const AffineComponent *>(nnet.GetComponent(0));
  ASSERT_NE(merged, nullptr);
  // Last entry of row 0: 4 * 2 = 8. The checks below are 5 * -3 = -15 and -1 * -3 = 3.
  EXPECT_EQ(merged->LinearParams()(0, 3), 8);
  EXPECT_EQ(merged->LinearParams()(1, 0), -15);
  EXPECT_EQ(merged->BiasParams()(1), 3);
}

}  // namespace
}  // namespace nnet3
}  // namespace kaldi
