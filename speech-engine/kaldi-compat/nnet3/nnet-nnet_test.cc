/*
 * Checks that networks survive reading and writing, and that broken ones are refused with a useful
 * message. The round trips use real model files in binary form and then in text form. The refusal
 * cases use a tiny text network built from strings, in which each case spoils one thing.
 */
#include "nnet3/nnet-nnet.h"

#include <gtest/gtest.h>

#include <sstream>

#include "nnet3/am-nnet-simple.h"
#include "nnet3/nnet-test-utils.h"

namespace kaldi {
namespace nnet3 {
namespace {

TEST(NnetReadWriteTest, RealModelsRoundTripByteForByte) {
  const std::string model = RealModelNnetBytes();
  // The first two bytes are the binary marker; Nnet::Read starts directly at the <Nnet3> token.
  const std::string collapsed =
      ReadFileBytes(KaldiGeneratedPath("loglikes/final_collapsed.raw")).substr(2);  // "\0B"

  std::istringstream model_in(model);
  AmNnetSimple am_nnet;
  am_nnet.Read(model_in, true);
  EXPECT_EQ(am_nnet.LeftContext(), 8);
  EXPECT_EQ(am_nnet.RightContext(), 8);
  EXPECT_EQ(am_nnet.NumPdfs(), 128);
  EXPECT_EQ(am_nnet.Priors().Dim(), 0);
  EXPECT_EQ(am_nnet.GetNnet().NumComponents(), 43);
  EXPECT_EQ(am_nnet.GetNnet().InputDim("input"), 40);
  EXPECT_EQ(am_nnet.GetNnet().InputDim("ivector"), 100);
  std::ostringstream model_out;
  am_nnet.Write(model_out, true);
  // Compared inside EXPECT_TRUE so that a failure does not print two whole models, as EXPECT_EQ
  // would.
  EXPECT_TRUE(model_out.str() == model);

  // This file holds a bare network, so it is read with Nnet itself and not through AmNnetSimple.
  std::istringstream collapsed_in(collapsed);
  Nnet nnet;
  nnet.Read(collapsed_in, true);
  EXPECT_EQ(nnet.NumComponents(), 42);
  std::ostringstream collapsed_out;
  nnet.Write(collapsed_out, true);
  EXPECT_TRUE(collapsed_out.str() == collapsed);
}

TEST(NnetReadWriteTest, TextFormRoundTripsAndKeepsStructure) {
  std::istringstream binary_in(RealModelNnetBytes());
  AmNnetSimple from_binary;
  from_binary.Read(binary_in, true);
  std::ostringstream text;
  from_binary.Write(text, false);

  std::istringstream text_in(text.str());
  AmNnetSimple from_text;
  from_text.Read(text_in, false);
  std::ostringstream text_again;
  from_text.Write(text_again, false);
  // Text is compared with text, so this shows that a second pass changes nothing, not that the
  // decimals reproduce the binary values exactly.
  EXPECT_TRUE(text_again.str() == text.str());

  std::vector<std::string> lines_binary, lines_text;
  from_binary.GetNnet().GetConfigLines(&lines_binary);
  from_text.GetNnet().GetConfigLines(&lines_text);
  // Ties the text reading back to the binary one: both must give the same nodes in the same order.
  EXPECT_EQ(lines_binary, lines_text);
  EXPECT_EQ(from_text.LeftContext(), 8);
}

// A small valid text network, with one line replaceable per test case.
std::string TextNnet(const std::string &ivector_line, const std::string &affine_line,
                     const std::string &output_line, const std::string &component_type) {
  // The doubled line break after the output line is the blank line that ends the configuration.
  // The single component maps 2 inputs to 2 outputs, matching the input node of dimension 2.
  return "<Nnet3> \n" + ivector_line + "\ninput-node name=input dim=2\n" + affine_line + "\n" +
         output_line + "\n\n<NumComponents> 1\n<ComponentName> affine <" + component_type +
         "> <LinearParams> [\n  1 0\n  0 1 ]\n<BiasParams> [ 0 0 ]\n</" + component_type +
         ">\n</Nnet3> ";
}

// The expected text names the cause, so a network refused for some other reason fails the test.
// Appending "x" to the affine line turns its input into the unknown node inputx. Append(input,
// ivector) has dimension 2 + 3 = 5 where the component takes 2. The unknown component type is met
// while components are read, before any configuration line is parsed.
TEST(NnetReadWriteTest, BadNetworksAreRefusedWithTheCause) {
  const std::string iv = "input-node name=ivector dim=3";
  const std::string affine = "component-node name=affine component=affine input=input";
  const std::string out = "output-node name=output input=affine objective=linear";
  const std::string fixed = "FixedAffineComponent";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {TextNnet(iv + " colour=red", affine, out, fixed), "Unused values 'colour=red'"},
      {TextNnet(iv, affine + "x", out, fixed), "unknown node name 'inputx'"},
      {TextNnet(iv, "component-node name=affine component=affine input=Offset(input)", out, fixed),
       "expected ','"},
      {TextNnet(iv, "component-node name=affine component=affine input=Append(input, ivector)", out,
                fixed),
       "does not match component affine"},
      {TextNnet(iv, "component-node name=affine component=nothing input=input", out, fixed),
       "No component named nothing"},
      {TextNnet(iv, affine, "output-node name=output input=affine objective=cubic", fixed),
       "Unknown objective"},
      {TextNnet(iv, affine, out + "\ndim-range-node name=r input-node=affine dim-offset=1 dim=2",
                fixed),
       "exceeds dimension 2"},
      {TextNnet(iv, affine, out + "\noutput-node name=o2 input=output", fixed),
       "uses output node output"},
      {TextNnet(iv, affine, out, "MysteryComponent"), "Unknown component type MysteryComponent"},
      {TextNnet("input-node name=ivector dim=0", affine, out, fixed), "dim > 0"},
  };
  for (const Case &c : cases) {
    std::istringstream is(c.text);
    Nnet nnet;
    try {
      nnet.Read(is, false);
      // Reached only if Read accepts the bad network; the failure is recorded and the remaining
      // cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const KaldiFatalError &e) {
      EXPECT_NE(std::string(e.KaldiMessage()).find(c.message), std::string::npos)
          << "message '" << e.KaldiMessage() << "' lacks '" << c.message << "'";
    }
  }
  // The unspoiled network must load, which shows that the refusals above come from the changed
  // part and not from the shared text.
  std::istringstream valid(TextNnet(iv, affine, out, fixed));
  Nnet nnet;
  nnet.Read(valid, false);
  EXPECT_EQ(nnet.OutputDim("output"), 2);
}

}  // namespace
}  // namespace nnet3
}  // namespace kaldi
