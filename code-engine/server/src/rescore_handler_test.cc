/*
 * Checks rescoring at two levels against score maps stored as fixtures. The service is run
 * directly on prepared source and n-best texts, and HandleRescore is run on requests whose
 * alternatives must come back in order with the score of their n-best line. Further tests cover
 * repeated and blank sentences, the request limits at and just beyond their edges, and stopping
 * part-way. One service and one converter, loaded once, are shared by the suite, so a test must
 * not leave them changed.
 */
#include "rescore_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model_loader.h"
#include "model_root.h"
#include "request_limits.h"
#include "stop_after_polls.h"

namespace {

using code_engine_testing::FixtureModelDir;
using code_engine_testing::FixturesDir;
using code_engine_testing::ReadFile;

const code_engine::Model kRescoring = code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL;

// The options of the fixture rescoring directory with `overrides` after its
// own config.
marian::Ptr<marian::Options> FixtureOptions(const std::string& overrides) {
  // The overrides are appended to the config text, so they must be complete lines such as
  // "cpu-threads: 2\n".
  const std::string dir = FixtureModelDir(kRescoring);
  auto options = marian::New<marian::Options>();
  options->parse(ModelOptionText(kRescoring, dir, ReadFile(dir + "config.yml") + overrides));
  return options;
}

// A result map written by the real toolkit: line, score, target count.
std::map<std::int64_t, float> ReadScoreMap(const std::string& path) {
  std::map<std::int64_t, float> scores;
  std::istringstream in(ReadFile(path));
  std::int64_t line;
  float score;
  // The count is read just to move the stream on to the next entry; it is not compared.
  int count;
  while (in >> line >> score >> count) scores[line] = score;
  return scores;
}

void ExpectSameScores(const std::map<std::int64_t, float>& actual,
                      const std::map<std::int64_t, float>& expected) {
  // Equal sizes together with the presence of every expected line mean that both maps hold the
  // same lines, so scoring a line that should be skipped fails as well. A failed ASSERT leaves
  // this helper, not the calling test.
  ASSERT_EQ(actual.size(), expected.size());
  for (const auto& entry : expected) {
    ASSERT_TRUE(actual.count(entry.first)) << entry.first;
    // The tolerance grows with the score: for -20 it is 0.0002 + 0.000001. The small constant
    // keeps it above zero for scores near 0.
    EXPECT_NEAR(actual.at(entry.first), entry.second, 1e-5 * std::fabs(entry.second) + 1e-6)
        << entry.first;
  }
}

class RescoreTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loading the model is done once per suite, not once per test; the objects are static because
    // SetUpTestSuite runs without a fixture instance.
    service_ = new RescoreService<marian::Rescorer>(FixtureOptions(""));
    const std::string dir = FixtureModelDir(kRescoring);
    converter_ = new code_engine::TokenIdConverter(dir + "tokens.txt", dir + "vocab.spm");
  }
  static void TearDownTestSuite() {
    delete service_;
    delete converter_;
  }

  static RescoreService<marian::Rescorer>* service_;
  static code_engine::TokenIdConverter* converter_;
};

RescoreService<marian::Rescorer>* RescoreTest::service_ = nullptr;
code_engine::TokenIdConverter* RescoreTest::converter_ = nullptr;

TEST_F(RescoreTest, ServiceReproducesTheRealScores) {
  const std::string source = ReadFile(FixturesDir() + "inputs/rescore-source.txt");
  const std::string nbest = ReadFile(FixturesDir() + "inputs/rescore-nbest.txt");
  // Lines 0 and 8 have a side longer than "max-length" 12: no entry.
  ExpectSameScores(service_->run_rescore(source, nbest),
                   ReadScoreMap(FixturesDir() + "outputs/rescorer-map-nocrop.tsv"));
  // Calls share nothing but the loaded models: a second call gives the same.
  ExpectSameScores(service_->run_rescore(source, nbest),
                   ReadScoreMap(FixturesDir() + "outputs/rescorer-map-nocrop.tsv"));
  // No n-best lines means no scores, and the empty texts must not abort.
  EXPECT_TRUE(service_->run_rescore("", "").empty());

  // With cropping on, an overlong side is shortened instead of its line being dropped, hence a
  // different expected map. Two threads may finish in either order, which does not matter because
  // scores are keyed by line.
  RescoreService<marian::Rescorer> cropping(
      FixtureOptions("max-length-crop: true\ncpu-threads: 2\n"));
  ExpectSameScores(cropping.run_rescore(source, nbest),
                   ReadScoreMap(FixturesDir() + "outputs/rescorer-map-crop.tsv"));
}

TEST_F(RescoreTest, HandlerScoresEveryAlternativeInRequestOrder) {
  // Request alternatives in request order with the n-best line each lands
  // on: the inputs are grouped in byte order, so lines differ from request
  // positions.
  code_engine::RescoringRequest request;
  std::vector<std::int64_t> lines;
  std::istringstream table(ReadFile(FixturesDir() + "inputs/rescore-request.tsv"));
  std::string row;
  std::getline(table, row);  // header
  while (std::getline(table, row)) {
    std::vector<std::string> columns;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, '\t');) columns.push_back(cell);
    // std::getline yields no cell after a trailing tab, so a row ending in an empty column comes
    // out short. Padding to six keeps the column reads below in range, with an empty string for
    // the missing cell.
    columns.resize(6);
    // Column 1 holds the n-best line that the grouping gives this alternative.
    lines.push_back(std::stoll(columns[1]));
    auto* alternative = request.add_alternative();
    alternative->set_input_sentence(columns[2]);
    alternative->set_output_sentence(columns[3]);
    alternative->set_score(99);  // not read
  }
  ASSERT_EQ(lines.size(), 10u);

  auto expected = ReadScoreMap(FixturesDir() + "outputs/rescorer-map-nocrop.tsv");
  auto response = HandleRescore(request, *service_, *converter_);
  ASSERT_EQ(response.alternative_size(), request.alternative_size());
  for (int i = 0; i < response.alternative_size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(response.alternative(i).input_sentence(), request.alternative(i).input_sentence());
    EXPECT_EQ(response.alternative(i).output_sentence(), request.alternative(i).output_sentence());
    // Requests 4 and 6 were skipped for length: the unscored score.
    float want = expected.count(lines[i]) ? expected[lines[i]] : code_engine::kUnscoredScore;
    // For an unscored alternative the relative tolerance is huge, about 3.4e33, so this line
    // cannot prove the exact value; the equality check after the loop does that for request 4.
    EXPECT_NEAR(response.alternative(i).score(), want, 1e-5 * std::fabs(want) + 1e-6);
  }
  EXPECT_EQ(response.alternative(4).score(), code_engine::kUnscoredScore);
  // So a skipped candidate ranks below every scored one.
  for (int i = 0; i < response.alternative_size(); ++i) {
    if (i != 4 && i != 6) {
      EXPECT_LT(response.alternative(4).score(), response.alternative(i).score()) << i;
    }
  }
}

TEST_F(RescoreTest, RepeatedAlternativesAndEmptyRequests) {
  EXPECT_EQ(
      HandleRescore(code_engine::RescoringRequest(), *service_, *converter_).alternative_size(), 0);

  code_engine::RescoringRequest request;
  for (const char* output : {"; ) else ]", ") ; ] else", "; ) else ]"}) {
    auto* alternative = request.add_alternative();
    alternative->set_input_sentence("if x == y");
    alternative->set_output_sentence(output);
  }
  auto response = HandleRescore(request, *service_, *converter_);
  ASSERT_EQ(response.alternative_size(), 3);
  EXPECT_LT(response.alternative(0).score(), 0.0f);
  EXPECT_EQ(response.alternative(0).score(), response.alternative(2).score());
  EXPECT_NE(response.alternative(0).score(), response.alternative(1).score());
  // An input that encodes to no ids is still a source line.
  code_engine::RescoringRequest blank;
  // The input sentence is left unset and thus empty. The source text is then a single line feed,
  // which still counts as one line for the candidate to refer to.
  blank.add_alternative()->set_output_sentence("if x");
  auto blank_response = HandleRescore(blank, *service_, *converter_);
  ASSERT_EQ(blank_response.alternative_size(), 1);
  EXPECT_LT(blank_response.alternative(0).score(), 0.0f);

  // The same pairs as lines 2 and 1 of the reference request.
  auto expected = ReadScoreMap(FixturesDir() + "outputs/rescorer-map-nocrop.tsv");
  EXPECT_NEAR(response.alternative(0).score(), expected[2], 1e-4);
  EXPECT_NEAR(response.alternative(1).score(), expected[1], 1e-4);
}

// `tokens` words "x", each one SentencePiece id of the fixture model.
std::string Words(std::size_t tokens) {
  // The first word is put in before the loop, so the result has at least one word; Words(3) is "x
  // x x".
  std::string words = "x";
  for (std::size_t i = 1; i < tokens; ++i) words += " x";
  return words;
}

code_engine::RescoringRequest Alternatives(int count, const std::string& input,
                                           const std::string& output) {
  code_engine::RescoringRequest request;
  for (int i = 0; i < count; ++i) {
    auto* alternative = request.add_alternative();
    alternative->set_input_sentence(input);
    alternative->set_output_sentence(output);
  }
  return request;
}

TEST_F(RescoreTest, RequestsBeyondTheLimitsAreRefused) {
  const std::size_t most_tokens = code_engine::kMaxSentenceTokens;
  const int most_alternatives = code_engine::kMaxRescoringAlternatives;
  // Three characters per word prove that a word is one id, which makes Words(n) a sentence of
  // exactly n tokens for the cases below.
  ASSERT_EQ(converter_->Encode(Words(most_tokens)).size(), 3 * most_tokens);  // " 25" each

  struct Case {
    const char* what;
    code_engine::RescoringRequest request;
    const char* limit;  // in the message; null: accepted
  };
  // The cases pair a limit that is just met with one exceeded by a single unit. Words(513) takes
  // 1025 bytes, well under 8192, so it is the token check that refuses it, not the byte check that
  // runs first.
  const Case cases[] = {
      {"the most alternatives", Alternatives(most_alternatives, "if x", "x"), nullptr},
      {"one alternative too many", Alternatives(most_alternatives + 1, "if x", "x"),
       "at most 1024 per rescoring request"},
      {"the longest sides", Alternatives(1, Words(most_tokens), Words(most_tokens)), nullptr},
      {"an output token too many", Alternatives(1, "if", Words(most_tokens + 1)),
       "an output sentence has 513 tokens; at most 512 tokens per sentence"},
      {"an input token too many", Alternatives(1, Words(most_tokens + 1), "if"),
       "an input sentence has 513 tokens"},
      {"the most bytes", Alternatives(1, std::string(code_engine::kMaxSentenceBytes, 'x'), "if"),
       nullptr},
      {"an output byte too many",
       Alternatives(2, "if", std::string(code_engine::kMaxSentenceBytes + 1, 'x')),
       "alternative 0: the output has 8193 bytes; at most 8192 bytes per sentence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.limit == nullptr) {
      EXPECT_EQ(HandleRescore(c.request, *service_, *converter_).alternative_size(),
                c.request.alternative_size());
      continue;
    }
    // The exception is caught by hand because its message is examined too; a call that returns
    // normally is reported as a failure.
    try {
      HandleRescore(c.request, *service_, *converter_);
      ADD_FAILURE() << "accepted";
    } catch (const code_engine::RequestTooLarge& e) {
      EXPECT_NE(std::string(e.what()).find(c.limit), std::string::npos) << e.what();
    }
  }
}

TEST_F(RescoreTest, AStoppedRescoringEndsEarlyAndTheServiceScoresTheNextRequest) {
  // Eight alternatives per batch ("mini-batch"): five batches.
  code_engine::RescoringRequest request;
  // The 7 inputs and 5 output lengths repeat after 35 steps, so the last five alternatives
  // duplicate the first five pairs. Duplicates still get n-best lines of their own, which keeps
  // the total at 40.
  for (int i = 0; i < 40; ++i) {
    auto* alternative = request.add_alternative();
    alternative->set_input_sentence("if x == " + std::to_string(i % 7));
    alternative->set_output_sentence(Words(1 + i % 5));
  }
  code_engine_testing::StopAfterPolls never;
  const std::string expected =
      HandleRescore(request, *service_, *converter_, never.Predicate()).SerializeAsString();
  ASSERT_EQ(never.polls(), 5);  // one poll per batch

  // The predicate asks for a stop at its second poll, and the count of 2 afterwards shows that no
  // further batch was started.
  code_engine_testing::StopAfterPolls second(2);
  EXPECT_THROW(HandleRescore(request, *service_, *converter_, second.Predicate()),
               marian::WorkStopped);
  EXPECT_EQ(second.polls(), 2);

  // Comparing serialized bytes shows that the stopped run left nothing behind in the service that
  // alters later scores.
  EXPECT_EQ(HandleRescore(request, *service_, *converter_).SerializeAsString(), expected);
}

}  // namespace
