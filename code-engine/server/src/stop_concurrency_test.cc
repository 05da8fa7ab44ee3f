// Stopping a translation or a rescoring whose service runs on two workers:
// both workers stop, and the service then answers as before.
#include <gtest/gtest.h>

#include <string>

#include "model_loader.h"
#include "model_root.h"
#include "rescore_handler.h"
#include "stop_after_polls.h"
#include "translate_handler.h"

namespace {

using code_engine_testing::FixtureModelDir;
using code_engine_testing::ReadFile;
using code_engine_testing::StopAfterPolls;

// The pair `key` loaded from a fixture root whose config for it runs two
// workers ("cpu-threads" 2).
class TwoWorkerPair {
 public:
  explicit TwoWorkerPair(const ModelKey& key) {
    root_.ReplaceConfig(key.first, key.second,
                        ReadFile(FixtureModelDir(key.first) + "config.yml") + "cpu-threads: 2\n");
    LoadModels(key.first, {key.second}, root_.path(), registries_);
  }
  ModelRegistries& registries() { return registries_; }

 private:
  code_engine_testing::TemporaryModelRoot root_;
  ModelRegistries registries_;
};

TEST(StopConcurrencyTest, TranslationOnTwoWorkers) {
  const ModelKey pair(code_engine::MODEL_AUTO_STYLE, core::LANGUAGE_JAVA);
  TwoWorkerPair loaded(pair);
  auto& service = *loaded.registries().translators.at(pair);
  auto& converter = *loaded.registries().converters.at(pair);
  code_engine::TranslationRequest request;
  for (int i = 0; i < 8; ++i) request.add_input_sentence("if x == y " + std::to_string(i));
  const std::string expected = HandleTranslate(request, service, converter).SerializeAsString();

  StopAfterPolls stop(10);
  EXPECT_THROW(HandleTranslate(request, service, converter, stop.Predicate()), marian::WorkStopped);
  // The other worker may poll once more before it sees the stop.
  EXPECT_LE(stop.polls(), 11);
  EXPECT_EQ(HandleTranslate(request, service, converter).SerializeAsString(), expected);
}

TEST(StopConcurrencyTest, RescoringOnTwoWorkers) {
  const ModelKey pair(code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL, core::LANGUAGE_JAVA);
  TwoWorkerPair loaded(pair);
  auto& service = *loaded.registries().rescorers.at(pair);
  auto& converter = *loaded.registries().converters.at(pair);
  code_engine::RescoringRequest request;  // eight batches of eight
  for (int i = 0; i < 64; ++i) {
    auto* alternative = request.add_alternative();
    alternative->set_input_sentence("if x == " + std::to_string(i % 9));
    alternative->set_output_sentence("x " + std::to_string(i));
  }
  const std::string expected = HandleRescore(request, service, converter).SerializeAsString();

  StopAfterPolls stop(3);
  EXPECT_THROW(HandleRescore(request, service, converter, stop.Predicate()), marian::WorkStopped);
  EXPECT_LE(stop.polls(), 4);
  EXPECT_EQ(HandleRescore(request, service, converter).SerializeAsString(), expected);
}

}  // namespace
