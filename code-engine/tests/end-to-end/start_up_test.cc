#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "model_root.h"
#include "temporary_file.h"

namespace code_engine_testing {
namespace {

struct Exit {
  int status;  // the exit status, or 128 + the signal that ended it
  std::string errors;
};

// Runs the program with `environment` (assignments for env) and its
// standard error captured. Every case here ends before the server starts.
Exit RunProgram(const std::string& environment) {
  TemporaryFile errors("");
  const std::string command =
      "env " + environment + " " + CODE_ENGINE_PROGRAM + " 2>" + errors.path() + " >/dev/null";
  int status = std::system(command.c_str());
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {code, ReadFile(errors.path())};
}

TEST(StartUpTest, AModelRootThatCannotLoadEndsStartUpWithAClearMessage) {
  Exit unset = RunProgram("-u CODE_ENGINE_MODELS");
  EXPECT_NE(unset.status, 0);
  EXPECT_EQ(unset.errors, "code-engine: the environment variable CODE_ENGINE_MODELS is not set\n");

  Exit empty = RunProgram("CODE_ENGINE_MODELS=/nonexistent");
  EXPECT_NE(empty.status, 0);
  EXPECT_EQ(empty.errors,
            "code-engine: cannot load the models: cannot read "
            "/nonexistent/export//auto-style/java/config.yml\n");

  // A fault in a kind-2 directory is met after every kind-1 pair loaded.
  TemporaryModelRoot root;
  root.RemoveFile(code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL, core::LANGUAGE_RUBY, "config.yml");
  Exit missing = RunProgram("CODE_ENGINE_MODELS=" + root.path());
  EXPECT_NE(missing.status, 0);
  EXPECT_EQ(missing.errors, "code-engine: cannot load the models: cannot read " + root.path() +
                                "/export//contextual-language-model/ruby/config.yml\n");
}

TEST(StartUpTest, AnOptionThatRequestsReadMissingEndsStartUpNamingIt) {
  TemporaryModelRoot root;
  std::string config =
      ReadFile(FixtureModelDir(code_engine::MODEL_TRANSCRIPT_PARSER) + "config.yml");
  config.erase(config.find("n-best: true\n"), 13);
  root.ReplaceConfig(code_engine::MODEL_TRANSCRIPT_PARSER, core::LANGUAGE_DEFAULT, config);
  Exit aborted = RunProgram("CODE_ENGINE_MODELS=" + root.path());
  EXPECT_NE(aborted.status, 0);
  EXPECT_NE(aborted.errors.find("Required option 'n-best' has not been set"), std::string::npos)
      << aborted.errors;
}

}  // namespace
}  // namespace code_engine_testing
