#include "translate_handler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "temporary_file.h"

namespace {

// A translation service that returns a fixed listing and records its inputs.
class CannedService : public marian::ModelServiceTask {
 public:
  explicit CannedService(std::string listing) : listing_(std::move(listing)) {}
  std::string run(const std::string& input) override {
    inputs.push_back(input);
    return listing_;
  }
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

  code_engine_testing::TemporaryFile tokens_;
  code_engine::TokenIdConverter converter_;
};

TEST_F(HandleTranslateTest, OneOutputPerSentenceNumberOneAlternativePerLine) {
  CannedService service(
      "0 ||| 2 3 ||| WordScores= -0.1 -0.2 -0.3 ||| F0= -0.6 ||| -0.286347\n"
      "0 ||| 3 ||| WordScores= -0.4 -0.5 ||| F0= -0.9 ||| -1.27654\n"
      "1 |||  ||| 0-0 ||| F0= -0.0206129 ||| 0\n"
      "2 ||| 4 9 ||| WordScores= -0.1 -0.2 -0.3 ||| F0= -0.6 ||| -2.5e-1");
  auto response = Translate(service, {"if x", "y\nx", "if  z"});

  // Each input becomes one line of ids; the line feed inside the second
  // stays in its piece, which is unknown.
  ASSERT_EQ(service.inputs.size(), 1u);
  EXPECT_EQ(service.inputs[0], " 2 3\n 1\n 2 1 1");

  ASSERT_EQ(response.output_size(), 3);
  ASSERT_EQ(response.output(0).alternative_size(), 2);
  EXPECT_EQ(response.output(0).alternative(0).sentence(), " if x");
  EXPECT_EQ(response.output(0).alternative(0).score(), static_cast<float>(-0.286347));
  EXPECT_EQ(response.output(0).alternative(1).sentence(), " x");
  EXPECT_EQ(response.output(0).alternative(1).score(), static_cast<float>(-1.27654));
  // An empty hypothesis decodes to a space and "<UNK>"; an id outside the
  // token list to "<UNK>".
  ASSERT_EQ(response.output(1).alternative_size(), 1);
  EXPECT_EQ(response.output(1).alternative(0).sentence(), " <UNK>");
  EXPECT_EQ(response.output(1).alternative(0).score(), 0.0f);
  EXPECT_EQ(response.output(2).alternative(0).sentence(), " == <UNK>");
  EXPECT_EQ(response.output(2).alternative(0).score(), -0.25f);
}

TEST_F(HandleTranslateTest, NoInputSentencesDoNotCallTheService) {
  CannedService service("0 ||| 2 ||| a ||| b ||| 0");
  EXPECT_EQ(Translate(service, {}).output_size(), 0);
  EXPECT_TRUE(service.inputs.empty());
}

TEST_F(HandleTranslateTest, ListingsWithoutAFinalScoreFieldAreErrors) {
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

}  // namespace
