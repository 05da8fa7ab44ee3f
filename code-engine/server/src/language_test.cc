/*
 * Pins the exact texts that model paths and option sets are put together from: language names,
 * pair directories and the lines appended to a config. The expected strings are written out in
 * full, so a changed slash, indent or line feed fails here.
 */
#include "language.h"

#include <gtest/gtest.h>

#include "model_loader.h"

namespace code_engine {
namespace {

TEST(LanguageTest, LanguageTextForms) {
  // Plain numbers, cast below, let the table hold values outside the languages, such as 17 and -1.
  const std::pair<int, const char*> cases[] = {
      {1, "java"},    {2, "python"}, {3, "javascript"}, {4, "scss"},  {5, "html"},
      {8, "dart"},    {9, "kotlin"}, {10, "cplusplus"}, {11, "bash"}, {12, "default"},
      {13, "csharp"}, {14, "go"},    {15, "rust"},      {16, "ruby"}, {0, ""},
      {6, ""},        {7, ""},       {17, ""},          {-1, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(LanguageToString(static_cast<core::Language>(c.first)), c.second) << c.first;
}

TEST(LanguageTest, ModelDirectoriesHoldADoubledSlash) {
  EXPECT_EQ(ModelDirectory("/m", MODEL_AUTO_STYLE, core::LANGUAGE_JAVA),
            "/m/export//auto-style/java/");
  EXPECT_EQ(ModelDirectory("/m", MODEL_CONTEXTUAL_LANGUAGE_MODEL, core::LANGUAGE_PYTHON),
            "/m/export//contextual-language-model/python/");
  EXPECT_EQ(ModelDirectory("/m", MODEL_TRANSCRIPT_PARSER, core::LANGUAGE_DEFAULT),
            "/m/export//transcript-parser/default/");
  // Both pieces are empty here, so "/m" + "/export/" + "/" leaves the two slashes.
  EXPECT_EQ(ModelDirectory("/m", MODEL_NONE, core::LANGUAGE_NONE), "/m/export//");
}

TEST(ModelOptionTextTest, AppendsModelAndVocabularyPathsWithNothingBetween) {
  // The directory has to end in a slash, since the file names are joined straight on.
  const std::string d = "/m/export//auto-style/java/";
  EXPECT_EQ(ModelOptionText(MODEL_AUTO_STYLE, d, "beam-size: 4\n"),
            "beam-size: 4\nmodels:\n  - /m/export//auto-style/java/model.npz\nvocabs:\n"
            "  - /m/export//auto-style/java/exposed_vocab.yml\n"
            "  - /m/export//auto-style/java/exposed_vocab.yml\n");
  // Without a final line feed the last line joins the appended one.
  EXPECT_EQ(ModelOptionText(MODEL_CONTEXTUAL_LANGUAGE_MODEL, "D/", "max-length: 12"),
            "max-length: 12model:\n  D/model.npz\nvocabs:\n  - D/exposed_vocab.yml\n"
            "  - D/exposed_vocab.yml\n");
}

}  // namespace
}  // namespace code_engine
