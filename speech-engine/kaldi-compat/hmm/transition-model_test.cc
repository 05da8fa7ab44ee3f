/*
 * Exercises transition models and phone topologies from three sides: a model file on disk, small
 * models built from tuples, and inputs that must be refused. Accepted models are written out again
 * and compared as bytes, so reading and writing have to agree on the format. Refused inputs go
 * through ErrorOf, whose text is searched for a fragment of the expected message. Small topologies
 * are kept as text and parsed before a model is built on them. Each test makes its own models and
 * streams, so the tests can run in any order.
 */
#include "hmm/transition-model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "base/kaldi-error-test-util.h"

namespace kaldi {
namespace {

using testing::HasSubstr;

// One emitting state whose self-loop has its own pdf class, 1, apart from forward class 0, so a
// tuple may name two different pdfs.
const char *kChainTopology =
    "<Topology>\n<TopologyEntry>\n<ForPhones>\n2 1 3\n</ForPhones>\n"
    "<State> 0 <ForwardPdfClass> 0 <SelfLoopPdfClass> 1 <Transition> 0 0.5 <Transition> 1 0.5 "
    "</State>\n<State> 1 </State>\n</TopologyEntry>\n</Topology>\n";

// Two emitting states in a row, each with one pdf class shared by its self-loop and its forward
// transition. The shortest path visits states 0 and 1 once each, which gives the minimum length of
// 2 checked below.
const char *kHmmTopology =
    "<Topology>\n<TopologyEntry>\n<ForPhones>\n1\n</ForPhones>\n"
    "<State> 0 <PdfClass> 0 <Transition> 0 0.75 <Transition> 1 0.25 </State>\n"
    "<State> 1 <PdfClass> 1 <Transition> 1 0.5 <Transition> 2 0.5 </State>\n"
    "<State> 2 </State>\n</TopologyEntry>\n</Topology>\n";

HmmTopology ReadTopology(const std::string &text) {
  std::istringstream is(text);
  HmmTopology topo;
  topo.Read(is, false);
  return topo;
}

// Returns the whole file, including the two header bytes that callers strip. If the file cannot be
// opened, the result is empty.
std::string RealModelBytes() {
  std::ifstream file(
      std::string(ORVANE_SHARED_DIR) + "/fixtures/kaldi-generated/model/export/final.mdl",
      std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(TransitionModelTest, RealChainModelReadsAndWritesBackByteForByte) {
  std::string bytes = RealModelBytes();
  // The explicit length 2 is needed because the literal starts with a NUL byte, where a plain C
  // string would end. A failed ASSERT leaves the test, so substr(2) never runs on an empty file.
  ASSERT_EQ(bytes.substr(0, 2), std::string("\0B", 2));
  std::istringstream is(bytes.substr(2));
  TransitionModel model;
  model.Read(is, true);
  EXPECT_EQ(model.GetPhones().size(), 78u);
  EXPECT_EQ(model.NumTransitionStates(), 390);
  EXPECT_EQ(model.NumTransitionIds(), 780);
  EXPECT_LE(model.NumPdfs(), 128);
  EXPECT_FALSE(model.IsHmm());
  for (int32 tstate = 1; tstate <= model.NumTransitionStates(); tstate++) {
    // Each state here has two transitions, self-loop first, and ids start at 1: state 1 owns ids 1
    // and 2, state 390 owns 779 and 780.
    int32 self_loop = 2 * tstate - 1, forward = 2 * tstate;
    EXPECT_TRUE(model.IsSelfLoop(self_loop));
    EXPECT_FALSE(model.IsSelfLoop(forward));
    EXPECT_TRUE(model.IsFinal(forward));
    EXPECT_EQ(model.TransitionIdToPdf(self_loop), model.TransitionStateToSelfLoopPdf(tstate));
    EXPECT_EQ(model.TransitionIdToPdf(forward), model.TransitionStateToForwardPdf(tstate));
    EXPECT_EQ(model.TransitionIdToPdfClass(self_loop), 1);
    EXPECT_NEAR(model.GetTransitionLogProb(forward), std::log(0.5), 1e-6);
    EXPECT_NEAR(model.GetNonSelfLoopLogProb(tstate), std::log(0.5), 1e-6);
  }
  // Taken before the next token is read, so that it counts just the bytes the model used. The
  // stream began after the header, hence this is a length from offset 2 of bytes.
  std::streamoff end = is.tellg();
  std::ostringstream os;
  model.Write(os, true);
  EXPECT_EQ(os.str(), bytes.substr(2, end));
  std::string next;
  // Finding the next section's token here shows that Read stopped right at the model's end.
  ReadToken(is, true, &next);
  EXPECT_EQ(next, "<Nnet3>");
}

TEST(TransitionModelTest, BuiltModelsRoundTripInBothModes) {
  struct Case {
    const char *topology;
    std::vector<TransitionModel::Tuple> tuples;
    int32 num_ids;
  };
  // Both topologies give two transitions a tuple, so four tuples make 8 ids and two make 4. The
  // first two chain tuples differ only in the forward pdf, 0 and 2, and still count as separate
  // transition states.
  std::vector<Case> cases = {
      {kChainTopology, {{1, 0, 0, 1}, {1, 0, 2, 1}, {2, 0, 3, 4}, {3, 0, 5, 6}}, 8},
      {kHmmTopology, {{1, 0, 0, 0}, {1, 1, 1, 1}}, 4},
  };
  for (const Case &c : cases) {
    TransitionModel model(ReadTopology(c.topology), c.tuples);
    EXPECT_EQ(model.NumTransitionIds(), c.num_ids);
    for (bool binary : {true, false}) {
      std::ostringstream os;
      model.Write(os, binary);
      std::istringstream is(os.str());
      TransitionModel back;
      back.Read(is, binary);
      EXPECT_TRUE(back.GetTopo() == model.GetTopo());
      std::ostringstream again;
      back.Write(again, binary);
      EXPECT_EQ(again.str(), os.str());
    }
  }
  TransitionModel hmm(ReadTopology(kHmmTopology), cases[1].tuples);
  EXPECT_TRUE(hmm.IsHmm());
  EXPECT_EQ(hmm.NumPdfs(), 2);
  EXPECT_EQ(hmm.GetTopo().MinLength(1), 2);
  EXPECT_EQ(hmm.GetTopo().NumPdfClasses(1), 2);
  // Id 2 is the forward transition of state 1, with probability 0.25 beside a self-loop of 0.75.
  // Factoring out the self-loop gives log(0.25 / (1 - 0.75)) = log 1 = 0.
  EXPECT_NEAR(hmm.GetTransitionLogProbIgnoringSelfLoops(2), 0.0, 1e-6);
  EXPECT_EQ(hmm.TupleToTransitionState(1, 1, 1, 1), 2);
  // Phone 1 with HMM state 1 exists, but with pdfs 1 and 1; a lookup must match all four fields.
  EXPECT_THAT(ErrorOf([&] { hmm.TupleToTransitionState(1, 1, 0, 0); }),
              HasSubstr("tuple not found"));
  // The phones were given as 2 1 3 and must come out ascending.
  std::ostringstream text;
  ReadTopology(kChainTopology).Write(text, false);
  EXPECT_THAT(text.str(), HasSubstr("<ForPhones> \n1 2 3 \n</ForPhones>"));
  EXPECT_THAT(text.str(), HasSubstr("<State> 0 <ForwardPdfClass> 0 <SelfLoopPdfClass> 1 "
                                    "<Transition> 0 0.5 <Transition> 1 0.5 </State>"));
}

TEST(TransitionModelTest, InvalidTopologiesAndModels) {
  std::string state0 = "<State> 0 <PdfClass> 0 <Transition> 0 0.5 <Transition> 1 0.5 </State>\n";
  auto entry = [](const std::string &phones, const std::string &states) {
    return "<Topology>\n<TopologyEntry>\n<ForPhones>\n" + phones + "\n</ForPhones>\n" + states +
           "</TopologyEntry>\n</Topology>\n";
  };
  struct Case {
    std::string text;
    std::string message;
  };
  // The message fragment tells which check refused the text. For example, a sole emitting state
  // with PdfClass 1 leaves class 0 unused, and a transition to state 5 in a two-state entry points
  // past the last state.
  std::vector<Case> cases = {
      {entry("1", state0 + "<State> 1 </State>\n") + "extra", ""},
      {entry("1", "<State> 1 </State>\n"), "States are expected to be in order from zero"},
      {entry("0", state0 + "<State> 1 </State>\n"), "invalid phone 0"},
      {entry("x", state0), "expected integer, got instead x"},
      {entry("2147483647", state0 + "<State> 1 </State>\n"), "invalid phone 2147483647"},
      {entry("1", state0), "must have at least one emitting state"},
      {entry("1", "<State> 0 <PdfClass> 0 <SelfLoopPdfClass> 1 </State>\n"),
       "pdf classes should be defined using <PdfClass> or"},
      {entry("1", "<State> 0 <PdfClass> 0 <Final> 0.5 </State>\n"), "old-format topology"},
      {entry("1", "<State> 0 <PdfClass> 0 <Transition> 1 0 </State>\n<State> 1 </State>\n"),
       "negative or zero transition prob"},
      {entry("1", "<State> 0 <PdfClass> 1 <Transition> 1 1 </State>\n<State> 1 </State>\n"),
       "pdf classes are not numbered 0 ... n-1"},
      {entry("1", "<State> 0 <PdfClass> 0 <Transition> 5 1 </State>\n<State> 1 </State>\n"),
       "invalid destination state 5"},
      {entry("1", state0 + "<State> 1 <Transition> 0 1 </State>\n"),
       "last state must have no transitions"},
      {"<Topology>\n<TopologyEntry>\n<ForPhones>\n1\n</ForPhones>\n" + state0 +
           "<State> 1 </State>\n</TopologyEntry>\n<TopologyEntry>\n<ForPhones>\n1\n</ForPhones>\n" +
           state0 + "<State> 1 </State>\n</TopologyEntry>\n</Topology>\n",
       "Phone 1 appears in multiple topology entries."},
  };
  for (const Case &c : cases) {
    std::istringstream is(c.text);
    HmmTopology topo;
    EXPECT_THAT(ErrorOf([&] { topo.Read(is, false); }), HasSubstr(c.message)) << c.text;
  }
  HmmTopology chain = ReadTopology(kChainTopology);
  // Forward pdf 2 comes before 0 under the same phone and HMM state, which breaks the order of
  // Tuple.
  EXPECT_THAT(ErrorOf([&] {
                TransitionModel(chain, {{1, 0, 2, 1}, {1, 0, 0, 1}});
              }),
              HasSubstr("tuples not sorted"));
  // State 1 of the chain topology is its final state and emits nothing, so a tuple may not name
  // it.
  EXPECT_THAT(ErrorOf([&] {
                TransitionModel(chain, {{1, 1, 0, 1}});
              }),
              HasSubstr("names HMM state 1 of phone 1"));
  EXPECT_THAT(ErrorOf([&] {
                TransitionModel(chain, {{4, 0, 0, 1}});
              }),
              HasSubstr("phone 4 not covered"));
  // The largest int32 still fits in the tuple's field, but a pdf count one above it would not.
  EXPECT_THAT(ErrorOf([&] {
                TransitionModel(chain, {{1, 0, 0, 2147483647}});
              }),
              HasSubstr("has a pdf past the int32 range"));
  // A model file whose tuples are out of order.
  TransitionModel model(chain, {{1, 0, 0, 1}, {2, 0, 0, 1}});
  std::ostringstream os;
  model.Write(os, false);
  std::string text = os.str();
  text.replace(text.find("1 0 0 1 \n2 0 0 1"), 15, "2 0 0 1 \n1 0 0 1");
  std::istringstream is(text);
  TransitionModel back;
  EXPECT_THAT(ErrorOf([&] { back.Read(is, false); }), HasSubstr("tuple not found"));
}

// Counts a model file cannot hold are refused before anything is sized for
// them: a tuple count past the end of the file, and tuples that give more
// transition ids than <LogProbs> can hold.
TEST(TransitionModelTest, RefusesCountsBeyondTheFile) {
  std::string binary = RealModelBytes().substr(2);
  // The 9 skips the token and its trailing space, and the 1 skips the size byte that precedes an
  // integer in binary mode.
  const size_t count_at = binary.find("<Tuples> ") + 9 + 1;
  // 2147483647 in little-endian order. A tuple takes 20 bytes: four integers, each a size byte and
  // four value bytes.
  binary.replace(count_at, 4, "\xFF\xFF\xFF\x7F");
  // State 0 has a transition to each of the other states, and every tuple
  // names state 0.
  const int32 kStates = 3000;
  std::string states = "<State> 0 <PdfClass> 0 ";
  for (int32 s = 1; s <= kStates; s++) states += "<Transition> " + std::to_string(s) + " 0.0003 ";
  states += "</State>\n";
  // Each of these states takes its own number as pdf class, which keeps the classes numbered
  // without a gap.
  for (int32 s = 1; s < kStates; s++) {
    states += "<State> " + std::to_string(s) + " <PdfClass> " + std::to_string(s) +
              " <Transition> " + std::to_string(kStates) + " 1 </State>\n";
  }
  states += "<State> " + std::to_string(kStates) + " </State>\n";
  std::string text =
      "<TransitionModel> <Topology>\n<TopologyEntry>\n<ForPhones>\n1\n"
      "</ForPhones>\n" +
      states + "</TopologyEntry>\n</Topology>\n<Triples> " + std::to_string(kStates) + "\n";
  // Ascending pdfs keep the tuples sorted and distinct. Each of the 3000 brings the 3000
  // transitions of state 0, which makes 9000000 ids.
  for (int32 pdf = 0; pdf < kStates; pdf++) text += "1 0 " + std::to_string(pdf) + "\n";
  text += "</Triples>\n<LogProbs> [ 0 ]\n</LogProbs> </TransitionModel> ";
  struct Case {
    std::string input;
    bool binary;
    std::string message;
  };
  for (const Case &c : std::vector<Case>{
           {binary, true, "<Tuples>/<Triples>: count 2147483647 of 20-byte items does not fit"},
           {text, false, "transition ids of <LogProbs>: count 9000000 of 2-byte items"},
       }) {
    std::istringstream is(c.input);
    TransitionModel model;
    EXPECT_THAT(ErrorOf([&] { model.Read(is, c.binary); }), HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace kaldi
