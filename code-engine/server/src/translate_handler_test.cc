/*
 * Tests the translate handler by feeding it fixed listings and looking at both the response and
 * the text it sent. The fixture tests use a canned service with a four-token list, so a test
 * states only its sentences and its listing, and the recorded inputs show whether the service was
 * called at all. The last test loads real models instead, because stopping early needs a service
 * that polls while it works.
 */
#include "translate_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "model_loader.h"
#include "model_root.h"
#include "request_limits.h"
#include "stop_after_polls.h"
#include "temporary_file.h"

namespace {

// A translation service that returns a fixed listing and records its inputs.
class CannedService : public marian::StoppableServiceTask {
 public:
  explicit CannedService(std::string listing) : listing_(std::move(listing)) {}
  using marian::StoppableServiceTask::run;
  // Returns the same listing whatever the input, so a test must itself keep the sentence numbers
  // in step with its request. The stop predicate is ignored.
  std::string run(const std::string& input, const marian::ShouldStop&) override {
    inputs.push_back(input);
    return listing_;
  }
  // Gets one entry per call, so an empty vector proves that the handler never reached the service.
  std::vector<std::string> inputs;

 private:
  std::string listing_;
};

class HandleTranslateTest : public testing::Test {
 protected:
  // Tokens: if = 2, x = 3, == = 4, y = 5.
  HandleTranslateTest() : tokens_("if\nx\n==\ny\n"), converter_(tokens_.path()) {}

  code_engine::TranslationResponse Translate(CannedService& service,
                                             const std::vector<std::string>& inputs) {
    code_engine::TranslationRequest request;
    for (const std::string& input : inputs) request.add_input_sentence(input);
    return HandleTranslate(request, service, converter_);
  }

  // Must stay declared before converter_: members are initialized in declaration order, and the
  // converter reads this file in its constructor.
  code_engine_testing::TemporaryFile tokens_;
  code_engine::TokenIdConverter converter_;
};

TEST_F(HandleTranslateTest, OneOutputPerSentenceNumberOneAlternativePerLine) {
  // Number 0 has two lines and so becomes one output with two alternatives. The third line has an
  // empty hypothesis and an alignment where the others have word scores; either way the final
  // score is field 4.
  CannedService service(
      "0 ||| 2 3 ||| WordScores= -0.1 -0.2 -0.3 ||| F0= -0.6 ||| -0.286347\n"
      "0 ||| 3 ||| WordScores= -0.4 -0.5 ||| F0= -0.9 ||| -1.27654\n"
      "1 |||  ||| 0-0 ||| F0= -0.0206129 ||| 0\n"
      "2 ||| 4 9 ||| WordScores= -0.1 -0.2 -0.3 ||| F0= -0.6 ||| -2.5e-1");
  auto response = Translate(service, {"if x", "y\nx", "if  z"});

  // Each input becomes one line of ids; the line feed inside the second
  // stays in its piece, which is unknown.
  ASSERT_EQ(service.inputs.size(), 1u);
  // "if  z" gives 2 for "if", 1 for the empty piece and 1 for the unknown "z". Three sentences
  // give exactly three lines, although one of them contained a line feed.
  EXPECT_EQ(service.inputs[0], " 2 3\n 1\n 2 1 1");

  ASSERT_EQ(response.output_size(), 3);
  ASSERT_EQ(response.output(0).alternative_size(), 2);
  EXPECT_EQ(response.output(0).alternative(0).sentence(), " if x");
  // The handler parses a double and narrows it to float, so the expected value is narrowed the
  // same way to compare exactly.
  EXPECT_EQ(response.output(0).alternative(0).score(), static_cast<float>(-0.286347));
  EXPECT_EQ(response.output(0).alternative(1).sentence(), " x");
  EXPECT_EQ(response.output(0).alternative(1).score(), static_cast<float>(-1.27654));
  // An empty hypothesis decodes to a space and "<UNK>"; an id outside the
  // token list to "<UNK>".
  ASSERT_EQ(response.output(1).alternative_size(), 1);
  EXPECT_EQ(response.output(1).alternative(0).sentence(), " <UNK>");
  EXPECT_EQ(response.output(1).alternative(0).score(), 0.0f);
  EXPECT_EQ(response.output(2).alternative(0).sentence(), " == <UNK>");
  // The score was listed as "-2.5e-1", so exponent notation is accepted too.
  EXPECT_EQ(response.output(2).alternative(0).score(), -0.25f);
}

TEST_F(HandleTranslateTest, NoInputSentencesDoNotCallTheService) {
  // The listing is well formed, so a call to the service would show up as an output.
  CannedService service("0 ||| 2 ||| a ||| b ||| 0");
  EXPECT_EQ(Translate(service, {}).output_size(), 0);
  EXPECT_TRUE(service.inputs.empty());
}

TEST_F(HandleTranslateTest, ListingsWithoutAFinalScoreFieldAreErrors) {
  // The first three listings have one, four and one fields and fail the field count. The last two
  // have enough fields but fail the number conversion: field 4 is "F0= -1" in one and "-0.5x" in
  // the other. The two failures throw different types, so the test accepts any exception.
  const char* listings[] = {
      "if x",                           // n-best off: plain sentences
      "0 ||| 2 ||| F0= -0.6 ||| -0.2",  // neither alignment nor word scores
      "",                               // nothing listed
      "0 ||| 2 ||| 0-0 ||| WordScores= -1 ||| F0= -1 ||| -0.5",  // both: field 4 is no number
      "0 ||| 2 ||| 0-0 ||| F0= -1 ||| -0.5x",                    // trailing garbage
  };
  for (const char* listing : listings) {
    SCOPED_TRACE(listing);
    CannedService service(listing);
    EXPECT_ANY_THROW(Translate(service, {"if"}));
  }
}

TEST_F(HandleTranslateTest, ANegativeZeroScoreIsAnsweredAsZero) {
  CannedService service("0 ||| 2 ||| WordScores= -0 ||| F0= -0 ||| -0");
  auto response = Translate(service, {"if"});
  ASSERT_EQ(response.output_size(), 1);
  const auto& alternative = response.output(0).alternative(0);
  // Negative zero compares equal to zero, so only the sign bit can tell them apart.
  EXPECT_FALSE(std::signbit(alternative.score()));
  // A zero score is left out of the message.
  code_engine::TranslationAlternative sentence_only;
  sentence_only.set_sentence(alternative.sentence());
  // Equal bytes to a message whose score was never set show that the score field was not written.
  EXPECT_EQ(alternative.SerializeAsString(), sentence_only.SerializeAsString());
}

// `count` sentences of `tokens` tokens each ("x x x").
std::vector<std::string> Sentences(int count, std::size_t tokens) {
  // Starts from one token, so the loop adds the remaining tokens - 1.
  std::string sentence = "x";
  for (std::size_t i = 1; i < tokens; ++i) sentence += " x";
  return std::vector<std::string>(count, sentence);
}

TEST_F(HandleTranslateTest, RequestsBeyondTheLimitsAreRefusedBeforeTheService) {
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    const char* limit;  // in the message; null: accepted
  };
  // The expected messages below spell the limits out as digits, so changing a constant means
  // changing those strings too.
  const std::size_t most_tokens = code_engine::kMaxSentenceTokens;
  const int most_sentences = code_engine::kMaxTranslationSentences;
  // Each refused case goes over one limit while keeping within the others. 512 spaces split into
  // 513 empty pieces, one token too many in few bytes, while a long run of "x" is a single token
  // and tests the byte limit alone. Messages count sentences from 0.
  const Case cases[] = {
      {"the most sentences", Sentences(most_sentences, 1), nullptr},
      {"one sentence too many", Sentences(most_sentences + 1, 1), "at most 256 per translate"},
      {"the longest sentence", Sentences(1, most_tokens), nullptr},
      {"one token too many", Sentences(1, most_tokens + 1), "at most 512 tokens per sentence"},
      // Empty pieces between spaces are tokens too.
      {"only spaces", {std::string(most_tokens, ' ')}, "input sentence 0 has 513 tokens"},
      {"a long sentence after short ones",
       {"x", "x", Sentences(1, 1000)[0]},
       "input sentence 2 has 1000 tokens"},
      {"the most bytes", {std::string(code_engine::kMaxSentenceBytes, 'x')}, nullptr},
      {"one byte too many",
       {"x", std::string(code_engine::kMaxSentenceBytes + 1, 'x')},
       "input sentence 1 has 8193 bytes; at most 8192 bytes per sentence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CannedService service("0 ||| 2 ||| a ||| b ||| 0");
    if (c.limit == nullptr) {
      EXPECT_NO_THROW(Translate(service, c.inputs));
      // An accepted request reaches the service once, however many sentences it has.
      EXPECT_EQ(service.inputs.size(), 1u);
      continue;
    }
    try {
      Translate(service, c.inputs);
      // Reached only when nothing was thrown; an exception of another type escapes the handler
      // below and also fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const code_engine::RequestTooLarge& e) {
      EXPECT_NE(std::string(e.what()).find(c.limit), std::string::npos) << e.what();
    }
    // The refusal has to come before the service does any work.
    EXPECT_TRUE(service.inputs.empty());
  }
}

TEST(HandleTranslateStopTest, AStoppedTranslationEndsEarlyAndThePairServesTheNextRequest) {
  code_engine_testing::TemporaryModelRoot root;
  ModelRegistries registries;
  const ModelKey pair(code_engine::MODEL_AUTO_STYLE, core::LANGUAGE_JAVA);
  LoadModels(pair.first, {pair.second}, root.path(), registries);
  auto& service = *registries.translators.at(pair);
  auto& converter = *registries.converters.at(pair);
  code_engine::TranslationRequest request;
  for (const char* sentence : {"if x == y", "else", "qwerty x"})
    request.add_input_sentence(sentence);

  // This run goes to completion; it gives the reference response and counts the polls.
  code_engine_testing::StopAfterPolls never;
  const std::string expected =
      HandleTranslate(request, service, converter, never.Predicate()).SerializeAsString();
  // A full run must poll well beyond three times, or stopping at the third poll below would not
  // prove an early end.
  ASSERT_GT(never.polls(), 6);  // one poll per output position of each sentence

  code_engine_testing::StopAfterPolls third(3);
  EXPECT_THROW(HandleTranslate(request, service, converter, third.Predicate()),
               marian::WorkStopped);
  // No poll follows the one that returned true.
  EXPECT_EQ(third.polls(), 3);

  // The same service gives the same bytes as the first run, so the stopped request left nothing
  // behind that changes a later one.
  EXPECT_EQ(HandleTranslate(request, service, converter).SerializeAsString(), expected);
}

}  // namespace
