#include "rescore_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model_loader.h"
#include "model_root.h"

namespace {

using code_engine_testing::FixtureModelDir;
using code_engine_testing::FixturesDir;
using code_engine_testing::ReadFile;

const code_engine::Model kRescoring = code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL;

// The options of the fixture rescoring directory with `overrides` after its
// own config.
marian::Ptr<marian::Options> FixtureOptions(const std::string& overrides) {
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
  int count;
  while (in >> line >> score >> count) scores[line] = score;
  return scores;
}

void ExpectSameScores(const std::map<std::int64_t, float>& actual,
                      const std::map<std::int64_t, float>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (const auto& entry : expected) {
    ASSERT_TRUE(actual.count(entry.first)) << entry.first;
    EXPECT_NEAR(actual.at(entry.first), entry.second, 1e-5 * std::fabs(entry.second) + 1e-6)
        << entry.first;
  }
}

class RescoreTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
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
  EXPECT_TRUE(service_->run_rescore("", "").empty());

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
    columns.resize(6);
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
    // Requests 4 and 6 were skipped for length: score 0.
    float want = expected.count(lines[i]) ? expected[lines[i]] : 0.0f;
    EXPECT_NEAR(response.alternative(i).score(), want, 1e-5 * std::fabs(want) + 1e-6);
  }
  EXPECT_EQ(response.alternative(4).score(), 0.0f);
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
  blank.add_alternative()->set_output_sentence("if x");
  auto blank_response = HandleRescore(blank, *service_, *converter_);
  ASSERT_EQ(blank_response.alternative_size(), 1);
  EXPECT_LT(blank_response.alternative(0).score(), 0.0f);

  // The same pairs as lines 2 and 1 of the reference request.
  auto expected = ReadScoreMap(FixturesDir() + "outputs/rescorer-map-nocrop.tsv");
  EXPECT_NEAR(response.alternative(0).score(), expected[2], 1e-4);
  EXPECT_NEAR(response.alternative(1).score(), expected[1], 1e-4);
}

}  // namespace
