/*
 * Posts serialized requests to an engine on the loopback and compares its replies with stored
 * reference outputs, fixed messages or empty bodies. It covers normal answers, the size limits,
 * pairs that are not available and bodies that do not parse. All tests share one engine and model
 * root, created before the first test and destroyed after the last, so a test must leave the
 * engine able to serve the next one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "engine_on_loopback.h"
#include "model_root.h"
#include "reference_listing.h"

namespace code_engine_testing {
namespace {

using code_engine::MODEL_AUTO_STYLE;
using code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL;
using code_engine::MODEL_TRANSCRIPT_PARSER;

// One engine over the fixture root for the whole suite.
class HttpApiTest : public testing::Test {
 protected:
  // The root comes first because the engine is given its path; the teardown goes the other way
  // round, so the files outlive the engine.
  static void SetUpTestSuite() {
    root_ = new TemporaryModelRoot();
    engine_ = new EngineOnLoopback(root_->path(), 4);
  }
  static void TearDownTestSuite() {
    delete engine_;
    delete root_;
  }
  static std::uint16_t port() { return engine_->port(); }

  static TemporaryModelRoot* root_;
  static EngineOnLoopback* engine_;
};

TemporaryModelRoot* HttpApiTest::root_ = nullptr;
EngineOnLoopback* HttpApiTest::engine_ = nullptr;

code_engine::TranslationRequest TranslationRequest(code_engine::Model model,
                                                   core::Language language,
                                                   const std::vector<ReferenceSentence>& inputs) {
  code_engine::TranslationRequest request;
  request.set_model(model);
  request.set_language(language);
  for (const auto& input : inputs) request.add_input_sentence(input.words);
  return request;
}

// Adds one output per input in the same order, so comparing with it also checks that answers keep
// the order of the request.
code_engine::TranslationResponse Expected(const std::vector<ReferenceSentence>& inputs) {
  code_engine::TranslationResponse response;
  for (const auto& input : inputs) *response.add_output() = input.output;
  return response;
}

TEST_F(HttpApiTest, TranslateAnswersTheRealServiceListings) {
  struct Case {
    code_engine::Model model;
    core::Language language;
    const char* listing;
  };
  // The rust row reuses the java listing: both pairs are expected to give the same translations.
  const Case cases[] = {
      {MODEL_AUTO_STYLE, core::LANGUAGE_JAVA, "service-auto-style-java.txt"},
      {MODEL_AUTO_STYLE, core::LANGUAGE_RUST, "service-auto-style-java.txt"},
      {MODEL_TRANSCRIPT_PARSER, core::LANGUAGE_DEFAULT, "service-transcript-parser-default.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    std::vector<ReferenceSentence> sentences = ReferenceSentences(c.listing);
    // Keeps an empty or shortened listing from passing with little or nothing compared.
    ASSERT_EQ(sentences.size(), 7u);
    // All at once, in request order, and one by one.
    EXPECT_TRUE(
        SameTranslations(Translate(port(), TranslationRequest(c.model, c.language, sentences)),
                         Expected(sentences)));
    // The same sentences at other positions must keep their own translations, so an answer may not
    // depend on where its sentence stands.
    std::vector<ReferenceSentence> reversed(sentences.rbegin(), sentences.rend());
    EXPECT_TRUE(SameTranslations(
        Translate(port(), TranslationRequest(c.model, c.language, reversed)), Expected(reversed)));
  }
}

TEST_F(HttpApiTest, RescoreAnswersTheRealScoresInRequestOrder) {
  code_engine::RescoringRequest request;
  request.set_model(MODEL_CONTEXTUAL_LANGUAGE_MODEL);
  request.set_language(core::LANGUAGE_KOTLIN);
  std::vector<std::int64_t> lines;
  std::istringstream table(ReadFile(FixturesDir() + "inputs/rescore-request.tsv"));
  std::string row;
  // Discards the header row.
  std::getline(table, row);
  while (std::getline(table, row)) {
    std::vector<std::string> columns;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, '\t');) columns.push_back(cell);
    // getline() yields no cell after a trailing tab, so a row with an empty output sentence has
    // three cells; this adds the empty fourth, and columns[3] below stays valid.
    columns.resize(4);
    // Remembers the line number of each alternative, the key by which its expected score is found
    // later.
    lines.push_back(std::stoll(columns[1]));
    auto* alternative = request.add_alternative();
    alternative->set_input_sentence(columns[2]);
    alternative->set_output_sentence(columns[3]);
  }
  // Filled by line number, so the order of the score file does not matter. Its third column is
  // read only to get to the next row.
  std::map<std::int64_t, float> scores;
  std::istringstream map(ReadFile(FixturesDir() + "outputs/rescorer-map-nocrop.tsv"));
  std::int64_t line;
  float score;
  int count;
  while (map >> line >> score >> count) scores[line] = score;

  code_engine::RescoringResponse response = Rescore(port(), request);
  // Fatal, because the loop below indexes ten alternatives.
  ASSERT_EQ(response.alternative_size(), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(response.alternative(i).input_sentence(), request.alternative(i).input_sentence());
    EXPECT_EQ(response.alternative(i).output_sentence(), request.alternative(i).output_sentence());
    // Lines skipped for length (requests 4 and 6) score the lowest float.
    float want = scores.count(lines[i]) ? scores[lines[i]] : std::numeric_limits<float>::lowest();
    // The tolerance is relative with a small absolute part: a score of -20 may be off by 0.000201.
    // For the lowest float it grows to about 3.4e33, which still excludes every ordinary score.
    EXPECT_NEAR(response.alternative(i).score(), want, 1e-5 * std::fabs(want) + 1e-6);
  }
}

// `tokens` words "x", one token each for every fixture model.
std::string Words(std::size_t tokens) {
  // n words take 2n - 1 bytes, so Words(4097) has 8193. Zero still gives one word.
  std::string words = "x";
  for (std::size_t i = 1; i < tokens; ++i) words += " x";
  return words;
}

TEST_F(HttpApiTest, RequestsBeyondTheLimitsAre413NamingTheLimit) {
  // Sentences are all of one length, so with two of 513 tokens both are too long, and the expected
  // message names the first, index 0.
  auto translation = [](int sentences, std::size_t tokens) {
    code_engine::TranslationRequest request;
    request.set_model(MODEL_AUTO_STYLE);
    request.set_language(core::LANGUAGE_JAVA);
    for (int i = 0; i < sentences; ++i) request.add_input_sentence(Words(tokens));
    return request.SerializeAsString();
  };
  auto rescoring = [](int alternatives, std::size_t input_tokens, std::size_t output_tokens) {
    code_engine::RescoringRequest request;
    request.set_model(MODEL_CONTEXTUAL_LANGUAGE_MODEL);
    request.set_language(core::LANGUAGE_JAVA);
    for (int i = 0; i < alternatives; ++i) {
      auto* alternative = request.add_alternative();
      alternative->set_input_sentence(Words(input_tokens));
      alternative->set_output_sentence(Words(output_tokens));
    }
    return request.SerializeAsString();
  };
  struct Case {
    const char* target;
    std::string body;
    const char* message;
  };
  // Most rows exceed a limit by exactly one. The row with 600 input tokens has 1199 bytes, within
  // the byte limit, so it reaches the token check. The row with 4097 tokens breaks both limits and
  // expects the byte message, which fixes the order of the two checks.
  const Case cases[] = {
      {"/api/translate", translation(257, 1),
       "257 input sentences; at most 256 per translate request"},
      {"/api/translate", translation(2, 513),
       "input sentence 0 has 513 tokens; at most 512 tokens per sentence"},
      {"/api/rescore", rescoring(1025, 1, 1),
       "1025 alternatives; at most 1024 per rescoring request"},
      {"/api/rescore", rescoring(1, 2, 513),
       "an output sentence has 513 tokens; at most 512 tokens per sentence"},
      {"/api/rescore", rescoring(1, 600, 2),
       "an input sentence has 600 tokens; at most 512 tokens per sentence"},
      {"/api/rescore", rescoring(3, 4097, 1),
       "alternative 0: the input has 8193 bytes; at most 8192 bytes per sentence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto reply = Post(port(), c.target, c.body);
    EXPECT_EQ(reply.result_int(), 413u);
    // The whole text is compared, so rewording a message or changing a limit in the engine has to
    // be followed in the table.
    EXPECT_EQ(reply.body(), c.message);
  }
  // The pairs serve the next request as before.
  const std::vector<ReferenceSentence> sentences =
      ReferenceSentences("service-auto-style-java.txt");
  EXPECT_TRUE(SameTranslations(
      Translate(port(), TranslationRequest(MODEL_AUTO_STYLE, core::LANGUAGE_JAVA, {sentences[0]})),
      Expected({sentences[0]})));
}

TEST_F(HttpApiTest, PairsNotLoadedForTheRouteGetAnEmptyBody) {
  struct Case {
    const char* target;
    int model;
    int language;
  };
  const Case cases[] = {
      {"/api/translate", 2, 1}, {"/api/translate", 0, 1}, {"/api/translate", 3, 1},
      {"/api/translate", 1, 6}, {"/api/translate", 1, 0}, {"/api/translate", 7, 12},
      {"/api/rescore", 1, 1},   {"/api/rescore", 3, 12},  {"/api/rescore", 2, 17},
      {"/api/rescore", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.model) + " " +
                 std::to_string(c.language));
    // Both messages are filled for each row, and the target decides which one is sent.
    code_engine::TranslationRequest translation;
    translation.set_model(static_cast<code_engine::Model>(c.model));
    translation.set_language(static_cast<core::Language>(c.language));
    translation.add_input_sentence("if x");
    code_engine::RescoringRequest rescoring;
    rescoring.set_model(static_cast<code_engine::Model>(c.model));
    rescoring.set_language(static_cast<core::Language>(c.language));
    auto* alternative = rescoring.add_alternative();
    alternative->set_input_sentence("if x");
    alternative->set_output_sentence("x");
    const std::string body = std::string(c.target) == "/api/translate"
                                 ? translation.SerializeAsString()
                                 : rescoring.SerializeAsString();
    auto reply = Post(port(), c.target, body);
    // The status is the same as for a success; a client can tell this case only by the empty body,
    // which parses as a response without any output.
    EXPECT_EQ(reply.result_int(), 200u);
    EXPECT_EQ(reply.body(), "");
    // find() returning end() means that the header is absent, not just empty.
    EXPECT_EQ(reply.find(boost::beast::http::field::content_type), reply.end());
  }
}

TEST_F(HttpApiTest, BodiesThatDoNotParseAreHandledWithWhatWasRead) {
  const std::vector<ReferenceSentence> sentences =
      ReferenceSentences("service-auto-style-java.txt");
  // The byte appended below is 0x27, or 39 = 4 * 8 + 7. The escape ends there because "g" is not a
  // hex digit. The valid fields come first, so they have all been read when the parse stops.
  code_engine::TranslationRequest request =
      TranslationRequest(MODEL_AUTO_STYLE, core::LANGUAGE_JAVA, {sentences[0]});
  // Field 4 of wire type 7 does not exist: the parse stops there.
  auto reply = Post(port(), "/api/translate", request.SerializeAsString() + "\x27garbage");
  ASSERT_EQ(reply.result_int(), 200u);
  code_engine::TranslationResponse response;
  ASSERT_TRUE(response.ParseFromString(reply.body()));
  EXPECT_TRUE(SameTranslations(response, Expected({sentences[0]})));

  // A sentence that is not UTF-8 fails the parse but stays in the message;
  // its word is unknown, so it translates like the reference's unknown word.
  const ReferenceSentence& unknown = sentences[4];
  // Ties index 4 to the unknown word, so a reordered listing fails here and not in a puzzling
  // comparison.
  ASSERT_EQ(unknown.words, "qwerty");
  code_engine::TranslationRequest invalid;
  invalid.set_model(MODEL_AUTO_STYLE);
  invalid.set_language(core::LANGUAGE_JAVA);
  invalid.add_input_sentence("\xff\xfe");
  std::string body;
  invalid.SerializePartialToString(&body);
  reply = Post(port(), "/api/translate", body);
  ASSERT_EQ(reply.result_int(), 200u);
  // ParseFromString() clears the message first, so nothing of the previous answer remains in the
  // reused response.
  ASSERT_TRUE(response.ParseFromString(reply.body()));
  EXPECT_TRUE(SameTranslations(response, Expected({unknown})));

  // Nothing readable at all: no pair, an empty answer.
  reply = Post(port(), "/api/rescore", "\xff\xff\xff");
  // Each 0xff byte announces a further one, so not even the first field's tag is complete. Model
  // and language stay at their defaults of 0, a combination the previous test also expects to be
  // answered with nothing.
  EXPECT_EQ(reply.result_int(), 200u);
  EXPECT_EQ(reply.body(), "");
}

TEST_F(HttpApiTest, StatusAnswersTheSharedReply) {
  http_server_test::HttpClient client(port());
  auto reply = client.Send(boost::beast::http::verb::get, "/api/status");
  EXPECT_EQ(reply.result_int(), 200u);
  // rfind() with position 0 can match only at the start, so this checks the beginning of the reply
  // and leaves the rest open.
  EXPECT_EQ(reply.body().rfind("{\"status\":\"ok\",\"c\":\"", 0), 0u) << reply.body();
}

}  // namespace
}  // namespace code_engine_testing
