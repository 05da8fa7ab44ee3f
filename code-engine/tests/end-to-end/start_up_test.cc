/*
 * Runs the engine program against model roots it cannot load and checks the exit status and the
 * exact text on standard error. The first test covers an unset variable, a root that does not
 * exist and a missing file; the second covers a configuration that lacks one option.
 */
#include <gtest/gtest.h>

#include <string>

#include "model_root.h"
#include "program_exit.h"

namespace code_engine_testing {
namespace {

TEST(StartUpTest, AModelRootThatCannotLoadEndsStartUpWithAClearMessage) {
  // env -u drops the variable even when the test itself inherited a value for it.
  ProgramExit unset = RunProgram("-u CODE_ENGINE_MODELS");
  EXPECT_NE(unset.status, 0);
  EXPECT_EQ(unset.errors, "code-engine: the environment variable CODE_ENGINE_MODELS is not set\n");

  ProgramExit empty = RunProgram("CODE_ENGINE_MODELS=/nonexistent");
  EXPECT_NE(empty.status, 0);
  EXPECT_EQ(empty.errors,
            "code-engine: cannot load the models: cannot read "
            "/nonexistent/export//auto-style/java/config.yml\n");

  // A fault in a kind-2 directory is met after every kind-1 pair loaded.
  TemporaryModelRoot root;
  root.RemoveFile(code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL, core::LANGUAGE_RUBY, "config.yml");
  ProgramExit missing = RunProgram("CODE_ENGINE_MODELS=" + root.path());
  EXPECT_NE(missing.status, 0);
  EXPECT_EQ(missing.errors, "code-engine: cannot load the models: cannot read " + root.path() +
                                "/export//contextual-language-model/ruby/config.yml\n");
}

TEST(StartUpTest, AnOptionThatRequestsReadMissingEndsStartUpNamingIt) {
  TemporaryModelRoot root;
  std::string config =
      ReadFile(FixtureModelDir(code_engine::MODEL_TRANSCRIPT_PARSER) + "config.yml");
  // The 13 characters are "n-best: true" and its line feed. If the fixture lacks that text, find
  // returns npos and erase throws, so the test cannot go on with an unchanged configuration.
  config.erase(config.find("n-best: true\n"), 13);
  root.ReplaceConfig(code_engine::MODEL_TRANSCRIPT_PARSER, core::LANGUAGE_DEFAULT, config);
  ProgramExit refused = RunProgram("CODE_ENGINE_MODELS=" + root.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.errors, "code-engine: cannot load the models: " + root.path() +
                                "/export//transcript-parser/default/: config.yml: the option "
                                "'n-best' is missing\n");
}

}  // namespace
}  // namespace code_engine_testing
