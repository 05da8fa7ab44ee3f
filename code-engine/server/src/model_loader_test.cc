/*
 * Loads fixture model directories through the real loader and checks both outcomes: which
 * registries are filled, and which message a spoiled pair ends with. Each failure case makes its
 * own temporary root, removes a file or replaces a config in it, and then expects a
 * ModelLoadError. What is left in the registries afterwards shows how far loading got, as a pair
 * is entered only after its checks have passed.
 */
#include "model_loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "marian/throws_with.h"
#include "model_root.h"

namespace {

using code_engine_testing::FixtureModelDir;
using code_engine_testing::ReadFile;
using code_engine_testing::TemporaryModelRoot;

const code_engine::Model kAutoStyle = code_engine::MODEL_AUTO_STYLE;
const code_engine::Model kRescoring = code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL;
const code_engine::Model kParser = code_engine::MODEL_TRANSCRIPT_PARSER;

// The fixture config of a kind without the line of `option`.
std::string ConfigWithout(code_engine::Model kind, const std::string& option) {
  std::string config = ReadFile(FixtureModelDir(kind) + "config.yml");
  // The line feed in front and the colon behind make the name match whole, so 'max-length' does
  // not hit 'max-length-crop'. An option on the first line of the config is not found.
  std::string::size_type at = config.find("\n" + option + ":");
  EXPECT_NE(at, std::string::npos) << option;
  // Erases from the start of the line through its line feed: with the feeds at 10 and 25, the 15
  // characters 11 to 25 go. Without a closing line feed the rest of the text goes.
  return config.erase(at + 1, config.find('\n', at + 1) - at);
}

TEST(LoadEveryModelTest, FillsTheRegistriesForAll29Pairs) {
  TemporaryModelRoot root;
  ModelRegistries registries;
  LoadEveryModel(root.path(), registries);
  // 14 languages of kind 1 and the one parser pair.
  EXPECT_EQ(registries.translators.size(), 15u);
  EXPECT_EQ(registries.rescorers.size(), 14u);
  EXPECT_EQ(registries.converters.size(), 29u);
  EXPECT_EQ(registries.mutexes.size(), 29u);
  EXPECT_TRUE(registries.translators.count({kAutoStyle, core::LANGUAGE_RUBY}));
  EXPECT_TRUE(registries.translators.count({kParser, core::LANGUAGE_DEFAULT}));
  EXPECT_FALSE(registries.translators.count({kParser, core::LANGUAGE_JAVA}));
  EXPECT_TRUE(registries.rescorers.count({kRescoring, core::LANGUAGE_PYTHON}));
  // Kind 2 converters encode with SentencePiece (a run of spaces is one
  // separator), the others through the token list.
  EXPECT_EQ(registries.converters.at({kRescoring, core::LANGUAGE_GO})->Encode(std::string("if  x")),
            " 2 25");
  // The two spaces enclose an empty word, which this converter turns into the unknown id 1.
  EXPECT_EQ(registries.converters.at({kAutoStyle, core::LANGUAGE_GO})->Encode(std::string("if  x")),
            " 2 1 25");
}

TEST(LoadModelsTest, AnEmptyLanguageListLoadsNothing) {
  ModelRegistries registries;
  // The root need not exist, because no directory is touched without a language.
  LoadModels(kAutoStyle, {}, "/nonexistent", registries);
  EXPECT_TRUE(registries.mutexes.empty());
}

TEST(LoadModelsTest, UnusableFilesNameTheirPair) {
  struct Case {
    const char* what;
    std::function<void(TemporaryModelRoot&)> spoil;
    std::string message;
    size_t translators;  // loaded before the fault, in load order
    size_t rescorers;
  };
  const std::string rescoring = "/export//contextual-language-model/python/";
  // Kind 1 loads before kind 2, and Java before Python. A fault in the Python rescoring pair
  // therefore leaves 14 translators and 1 rescorer, one in the Python auto-style pair 1 and 0. The
  // message for an unreadable config ends in the path itself; the others carry ": " after the
  // directory.
  const Case cases[] = {
      {"missing config",
       [](TemporaryModelRoot& r) { r.RemoveFile(kRescoring, core::LANGUAGE_PYTHON, "config.yml"); },
       rescoring + "config.yml", 14, 1},
      {"broken YAML",
       [](TemporaryModelRoot& r) { r.ReplaceConfig(kRescoring, core::LANGUAGE_PYTHON, "a: [\n"); },
       rescoring + ": ", 14, 1},
      {"missing weights",
       [](TemporaryModelRoot& r) { r.RemoveFile(kAutoStyle, core::LANGUAGE_PYTHON, "model.npz"); },
       "/export//auto-style/python/: ", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryModelRoot root;
    c.spoil(root);
    ModelRegistries registries;
    try {
      LoadEveryModel(root.path(), registries);
      ADD_FAILURE() << "loaded";
    } catch (const ModelLoadError& e) {
      EXPECT_NE(std::string(e.what()).find(root.path() + c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(registries.translators.size(), c.translators);
    EXPECT_EQ(registries.rescorers.size(), c.rescorers);
  }
}

// Model copies load on the service's own workers; their failure is the
// pair's.
TEST(LoadModelsTest, MissingRescoringWeightsAreRefusedNamingTheFile) {
  TemporaryModelRoot root;
  root.RemoveFile(kRescoring, core::LANGUAGE_JAVA, "model.npz");
  ModelRegistries registries;
  EXPECT_TRUE(marian_testing::ThrowsWith<ModelLoadError>(
      [&] { LoadModels(kRescoring, {core::LANGUAGE_JAVA}, root.path(), registries); },
      "contextual-language-model/java/model.npz: cannot open the file"));
  EXPECT_TRUE(registries.rescorers.empty());
}

// Options that a request reads are checked while the pair loads, so a
// config lacking one ends start-up with a message naming it.
TEST(LoadModelsTest, OptionsReadByRequestsAreCheckedAtLoad) {
  // 'dim-emb' is a model option, but a rescoring pair's model is built from the config alone, so
  // taking it out there is enough.
  const std::pair<code_engine::Model, const char*> cases[] = {
      {kAutoStyle, "n-best"},          {kAutoStyle, "word-scores"},    {kAutoStyle, "right-left"},
      {kAutoStyle, "mini-batch"},      {kParser, "max-length-factor"}, {kRescoring, "max-length"},
      {kRescoring, "max-length-crop"}, {kRescoring, "maxi-batch"},     {kRescoring, "dim-emb"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    TemporaryModelRoot root;
    const core::Language language =
        c.first == kParser ? core::LANGUAGE_DEFAULT : core::LANGUAGE_JAVA;
    root.ReplaceConfig(c.first, language, ConfigWithout(c.first, c.second));
    ModelRegistries registries;
    // The slash ends the directory and LoadModels adds the ": " after it; the rest comes from the
    // option check.
    EXPECT_TRUE(marian_testing::ThrowsWith<ModelLoadError>(
        [&] { LoadModels(c.first, {language}, root.path(), registries); },
        "/: config.yml: the option '" + std::string(c.second) + "' is missing"));
  }
}

}  // namespace
