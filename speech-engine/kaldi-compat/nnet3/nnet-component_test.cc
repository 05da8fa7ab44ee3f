/*
 * Checks network components by reading them from short text forms and running them on small inputs
 * whose results can be worked out by hand. ReadText feeds a text to the component factory; the
 * tests then compare forward results, joined against split input, and parameters and text after a
 * round trip. One test reads a whole network instead and expects its compilation to fail. The
 * convolution text serves two tests, so changing it affects both.
 */
#include "nnet3/nnet-component-itf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "nnet3/nnet-computation.h"
#include "nnet3/nnet-convolutional-component.h"
#include "nnet3/nnet-simple-component.h"

namespace kaldi {
namespace nnet3 {
namespace {

// Kaldi's token reader expects white space after a token, and a text may end right at its closing
// token, hence the added space.
std::unique_ptr<Component> ReadText(const std::string &text) {
  std::istringstream is(text + " ");
  return std::unique_ptr<Component>(Component::ReadNew(is, false));
}

// Components that the real model lacks, each read from its text form and
// applied to one input row.
TEST(ComponentTest, ForwardFormulas) {
  // Some expected values worked out: Pnorm takes groups of two, sqrt(9 + 16) = 5 and sqrt(0 + 1) =
  // 1. SumBlock adds the two halves, 0.5 * (1 + 3) = 2. ColumnMap [ 2 0 1 ] gives the source
  // column of each output, so 1 2 3 becomes 3 1 2. Dropout in test mode scales by 1 - 0.25. Batch
  // normalisation gives (x - mean) / sqrt(variance) * target, e.g. (3 - 1) / 2 * 2 = 2.
  struct Case {
    const char *text;
    // Two edge cases: the all-zero block of the second NormalizeComponent must give the finite log
    // level -22.18, not minus infinity, and the scale 0 of ScaleAndOffsetComponent acts as 0.0001,
    // since 2 * 0.0001 - 1 = -0.9998. Its two scales and offsets repeat for the next two columns,
    // so column 2 gives 3 * 2 + 1 = 7.
    std::vector<BaseFloat> in, out;
  } cases[] = {
      {"<PnormComponent> <InputDim> 4 <OutputDim> 2 </PnormComponent>", {3, 4, 0, 1}, {5, 1}},
      {"<SumBlockComponent> <InputDim> 4 <OutputDim> 2 <Scale> 0.5 </SumBlockComponent>",
       {1, 2, 3, 4},
       {2, 3}},
      {"<ElementwiseProductComponent> <InputDim> 4 <OutputDim> 2 "
       "</ElementwiseProductComponent>",
       {1, 2, 3, 4},
       {3, 8}},
      {"<PermuteComponent> <ColumnMap> [ 2 0 1 ]\n</PermuteComponent>", {1, 2, 3}, {3, 1, 2}},
      {"<NormalizeComponent> <InputDim> 2 <TargetRms> 1 <AddLogStddev> F </NormalizeComponent>",
       {3, 4},
       {0.8485281f, 1.1313708f}},
      {"<NormalizeComponent> <InputDim> 4 <BlockDim> 2 <TargetRms> 2 <AddLogStddev> T "
       "</NormalizeComponent>",
       {3, 4, 0, 0},
       {1.6970563f, 2.2627417f, 1.2628643f, 0, 0, -22.180709f}},
      {"<ScaleAndOffsetComponent> <LearningRate> 0.001 <Dim> 4 <Scales> [ 2 0 ]\n"
       "<Offsets> [ 1 -1 ]\n<UseNaturalGradient> F <Rank> 20 </ScaleAndOffsetComponent>",
       {1, 2, 3, 4},
       {3, -0.9998f, 7, -0.9996f}},
      {"<SigmoidComponent> <Dim> 2 <ValueAvg> [ ]\n<DerivAvg> [ ]\n<Count> 0 </SigmoidComponent>",
       {0, 2},
       {0.5f, 0.8807971f}},
      {"<TanhComponent> <Dim> 2 <ValueAvg> [ ]\n<DerivAvg> [ ]\n<Count> 0 </TanhComponent>",
       {0, 1},
       {0, 0.7615942f}},
      {"<SoftmaxComponent> <Dim> 2 <ValueAvg> [ ]\n<DerivAvg> [ ]\n<Count> 0 </SoftmaxComponent>",
       {0, 1.0986123f},
       {0.25f, 0.75f}},
      {"<LogSoftmaxComponent> <Dim> 2 <ValueAvg> [ ]\n<DerivAvg> [ ]\n<Count> 0 "
       "</LogSoftmaxComponent>",
       {0, 1.0986123f},
       {-1.3862944f, -0.2876821f}},
      {"<RectifiedLinearComponent> <Dim> 4 <BlockDim> 2 <ValueAvg> [ ]\n<DerivAvg> [ ]\n"
       "<Count> 0 </RectifiedLinearComponent>",
       {-1, 2, 0, -3},
       {0, 2, 0, 0}},
      {"<DropoutComponent> <Dim> 2 <DropoutProportion> 0.25 <DropoutPerFrame> F <TestMode> T "
       "</DropoutComponent>",
       {4, 8},
       {3, 6}},
      {"<BatchNormComponent> <Dim> 4 <BlockDim> 2 <Epsilon> 0 <TargetRms> 2 <TestMode> T "
       "<Count> 10 <StatsMean> [ 1 2 ]\n<StatsVar> [ 4 1 ]\n</BatchNormComponent>",
       {3, 3, 1, 0},
       {2, 2, 0, -4}},
      {"<FixedScaleComponent> <Scales> [ 2 -1 ]\n</FixedScaleComponent>", {3, 4}, {6, -4}},
      {"<FixedBiasComponent> <Bias> [ 2 -1 ]\n</FixedBiasComponent>", {3, 4}, {5, 3}},
      {"<BackpropTruncationComponent> <Dim> 2 <Scale> 0.925 <ClippingThreshold> 30 "
       "<ZeroingThreshold> 15 <ZeroingInterval> 20 <RecurrenceInterval> 3 "
       "<NumElementsClipped> 0 <NumElementsZeroed> 0 <NumElementsProcessed> 0 "
       "<NumZeroingBoundaries> 0 </BackpropTruncationComponent>",
       {2, -4},
       {1.85f, -3.7f}},
  };
  for (const Case &c : cases) {
    std::unique_ptr<Component> component = ReadText(c.text);
    // The lengths of in and out double as the expected dimensions. The asserts must come first,
    // because the matrices below are sized by the component but indexed by these lengths.
    ASSERT_EQ(component->InputDim(), static_cast<int32>(c.in.size())) << c.text;
    ASSERT_EQ(component->OutputDim(), static_cast<int32>(c.out.size())) << c.text;
    Matrix<BaseFloat> in(1, component->InputDim()), out(1, component->OutputDim());
    for (size_t i = 0; i < c.in.size(); i++) in(0, i) = c.in[i];
    component->Propagate(in, &out);
    // The tolerance is relative above 1 and absolute below it: about 2.2e-4 for -22.18, but 1e-5
    // for 0.25.
    for (size_t i = 0; i < c.out.size(); i++)
      EXPECT_NEAR(out(0, i), c.out[i], 1e-5 * std::max(1.0f, std::fabs(c.out[i])))
          << c.text << " column " << i;
  }
}

// One filter over heights 3; offsets (time, height): (-1, 0), (0, -1),
// (0, 0), (0, 1) with weights 10, 1, 2, 3; only time offset 0 required.
const char kConvolution[] =
    "<TimeHeightConvolutionComponent> <LearningRate> 0.001 <Model> <ConvolutionModel> "
    "<NumFiltersIn> 1 <NumFiltersOut> 1 <HeightIn> 3 <HeightOut> 3 <HeightSubsampleOut> 1 "
    "<Offsets> [ -1,0 0,-1 0,0 0,1 ]\n<RequiredTimeOffsets> [ 0 ]\n</ConvolutionModel> "
    "<LinearParams> [\n  10 1 2 3 ]\n<BiasParams> [ 0.5 ]\n<MaxMemoryMb> 200 "
    "<UseNaturalGradient> T <NumMinibatchesHistory> 4 <AlphaInOut> 4 4 <RankInOut> 20 80 "
    "</TimeHeightConvolutionComponent>";

// Each output is 10 * x(t-1, h) + x(t, h-1) + 2 * x(t, h) + 3 * x(t, h+1) + 0.5, with heights
// outside 0..2 counting as zero. For h = 0 in the first row that is 10 + 0 + 8 + 15 + 0.5 = 33.5;
// with x(t-1) zero the 10 falls away, leaving 23.5.
TEST(ComponentTest, ConvolutionPadsHeightAndSkipsMissingTimes) {
  std::unique_ptr<Component> conv = ReadText(kConvolution);
  // The four offset pairs hold two distinct times. IsRequiredOffset takes a position in this list,
  // not a time, so position 0 stands for time -1.
  EXPECT_EQ(conv->InputTimeOffsets(), (std::vector<int32>{-1, 0}));
  EXPECT_FALSE(conv->IsRequiredOffset(0));
  EXPECT_TRUE(conv->IsRequiredOffset(1));
  // Row: x(t-1) = 1 2 3, x(t) = 4 5 6; a second row without x(t-1) (zeros).
  Matrix<BaseFloat> in(2, 6), out(2, 3);
  const BaseFloat rows[2][6] = {{1, 2, 3, 4, 5, 6}, {0, 0, 0, 4, 5, 6}};
  for (int32 r = 0; r < 2; r++)
    for (int32 c = 0; c < 6; c++) in(r, c) = rows[r][c];
  conv->Propagate(in, &out);
  const BaseFloat expected[2][3] = {{33.5f, 52.5f, 47.5f}, {23.5f, 32.5f, 17.5f}};
  for (int32 r = 0; r < 2; r++)
    for (int32 j = 0; j < 3; j++) EXPECT_FLOAT_EQ(out(r, j), expected[r][j]) << r << " " << j;
}

TEST(ComponentTest, RecurrentNetworksAreRefusedNamingTheCause) {
  // A network whose only path to the output runs through an LSTM cell.
  const std::string cell =
      "<LstmNonlinearityComponent> <LearningRate> 0.001 <Params> [\n  0\n  0\n  0 ]\n"
      "<ValueAvg> [\n  0 0 0 0 0 ]\n<DerivAvg> [\n  0 0 0 0 0 ]\n"
      "<SelfRepairConfig> [ 0 0 0 0 0 0 0 0 0 0 ]\n<SelfRepairProb> [ 0 0 0 0 0 ]\n"
      "<Count> 0 </LstmNonlinearityComponent>";
  const std::string text =
      "<Nnet3> \ninput-node name=input dim=5\n"
      "component-node name=lstm component=lstm input=input\n"
      "output-node name=output input=lstm objective=linear\n\n"
      "<NumComponents> 1\n<ComponentName> lstm " +
      cell + "\n</Nnet3> ";
  std::istringstream is(text);
  Nnet nnet;
  nnet.Read(is, false);
  // Reading has to succeed even though the component cannot be computed; the refusal is left to
  // CompileLooped.
  EXPECT_EQ(nnet.GetComponent(0)->OutputDim(), 2);
  NnetComputation computation;
  try {
    // The graph has no cycle, so the expected error is the one for a component without inference
    // support. With an i-vector period of 0 no ivector node is needed, and 24 is a multiple of 3,
    // as CompileLooped asserts.
    CompileLooped(nnet, 24, 3, 0, 0, 0, &computation);
    ADD_FAILURE() << "an LSTM network was accepted";
  } catch (const KaldiFatalError &e) {
    // The component is named lstm in lower case, so finding this text shows that the message gives
    // the type.
    EXPECT_NE(std::string(e.KaldiMessage()).find("LstmNonlinearityComponent"), std::string::npos)
        << e.KaldiMessage();
  }
}

// The input given in parts, one per time offset, gives what the joined
// input gives: for the TDNN layer (whose weights are cut at the parts) and
// for a component that joins the parts itself.
TEST(ComponentTest, InputInPartsEqualsTheJoinedInput) {
  const char kTdnn[] =
      "<TdnnComponent> <LearningRate> 0.001 <TimeOffsets> [ -3 0 ]\n<LinearParams> [\n"
      "  1 2 3 4 5 6\n  -1 0.5 0 2 -2 1 ]\n<BiasParams> [ 0.25 -0.5 ]\n"
      "<OrthonormalConstraint> 0 <UseNaturalGradient> T <NumSamplesHistory> 2000 "
      "<AlphaInOut> 4 4 <RankInOut> 20 80 </TdnnComponent>";
  for (const char *text : {kTdnn, kConvolution}) {
    std::unique_ptr<Component> component = ReadText(text);
    const int32 in_dim = component->InputDim(), rows = 3;
    Matrix<BaseFloat> joined(rows, 2 * in_dim);
    // Values differ between the columns of a row, so parts taken in the wrong order would change
    // the result.
    for (int32 r = 0; r < rows; r++)
      for (int32 c = 0; c < 2 * in_dim; c++) joined(r, c) = 0.5f * r - 0.25f * c + 1;
    // The copy is made before Propagate fills expected, so ours takes over the size but not the
    // results.
    Matrix<BaseFloat> expected(rows, component->OutputDim()), ours(expected);
    component->Propagate(joined, &expected);
    const SubMatrix<BaseFloat> first(joined, 0, rows, 0, in_dim),
        second(joined, 0, rows, in_dim, in_dim);
    component->PropagateParts({&first, &second}, &ours);
    for (int32 r = 0; r < rows; r++)
      for (int32 c = 0; c < ours.NumCols(); c++)
        EXPECT_FLOAT_EQ(ours(r, c), expected(r, c)) << text;
  }
}

// The weights are kept only packed: a reader of the parameters gets the
// file's values back, and writing the component gives its file again.
TEST(ComponentTest, WeightsReadBackFromThePackedCopyAreTheFilesValues) {
  // The same numbers as kRows, row by row. Each is exact as a float, so EXPECT_EQ can compare them
  // without a tolerance.
  const std::vector<BaseFloat> kValues = {1, 2, 3, -4, 0.5, 6, 7, -8, 9, 10, 11, -12.5};
  const std::string kRows = "[\n  1 2 3 -4 0.5 6\n  7 -8 9 10 11 -12.5 ]\n";
  const std::string texts[] = {
      "<AffineComponent> <LearningRate> 0.001 <LinearParams> " + kRows +
          "<BiasParams> [ 0.25 -0.5 ]\n</AffineComponent>",
      "<LinearComponent> <LearningRate> 0.001 <Params> " + kRows + "</LinearComponent>",
      "<TdnnComponent> <LearningRate> 0.001 <TimeOffsets> [ -1 1 ]\n<LinearParams> " + kRows +
          "<BiasParams> [ ]\n</TdnnComponent>"};
  for (const std::string &text : texts) {
    std::unique_ptr<Component> component = ReadText(text);
    Matrix<BaseFloat> params;
    // Each type has its own accessor. The last cast is to a reference, so a component of some
    // other type throws std::bad_cast.
    if (auto *affine = dynamic_cast<const AffineComponent *>(component.get()))
      params = affine->LinearParams();
    else if (auto *linear = dynamic_cast<const LinearComponent *>(component.get()))
      params = linear->Params();
    else
      params = dynamic_cast<const TdnnComponent &>(*component).LinearParams();
    ASSERT_EQ(params.NumRows(), 2) << text;
    ASSERT_EQ(params.NumCols(), 6) << text;
    for (int32 r = 0; r < 2; r++)
      for (int32 c = 0; c < 6; c++) EXPECT_EQ(params(r, c), kValues[r * 6 + c]) << text;
    // The reference is the first written text, not the input text, whose spacing and number format
    // may differ. Equality shows that a written component reads back as one that writes the same.
    std::ostringstream written;
    component->Write(written, false);
    std::unique_ptr<Component> again = ReadText(written.str());
    std::ostringstream rewritten;
    again->Write(rewritten, false);
    EXPECT_EQ(rewritten.str(), written.str()) << text;
  }
}

}  // namespace
}  // namespace nnet3
}  // namespace kaldi
