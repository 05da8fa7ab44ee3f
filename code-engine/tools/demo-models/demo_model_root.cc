/*
 * Writes one translation and one rescoring model, each from a fixed seed, and links every kind and
 * language directory to one of them, so that all pairs share two sets of files.
 */
#include "demo_model_root.h"

#include <filesystem>

#include "marian_model_writer.h"

namespace code_engine_demo {
namespace {

namespace fs = std::filesystem;

const char* const kLanguages[] = {"java",   "python", "javascript", "scss", "html",
                                  "dart",   "kotlin", "cplusplus",  "bash", "default",
                                  "csharp", "go",     "rust",       "ruby"};

}  // namespace

void WriteDemoModelRoot(const std::string& root) {
  const std::string models = root + "/models";
  fs::create_directories(models + "/translation");
  fs::create_directories(models + "/rescoring");
  code_engine_testing::ModelSpec translation;
  translation.seed = 17;
  code_engine_testing::WriteModelDirectory(models + "/translation", translation);
  code_engine_testing::ModelSpec rescoring;
  rescoring.seed = 23;
  rescoring.rescoring = true;
  code_engine_testing::WriteModelDirectory(models + "/rescoring", rescoring);

  auto link = [&](const std::string& kind, const std::string& language, const std::string& model) {
    fs::path pair = fs::path(root) / "export" / kind / language;
    fs::create_directories(pair.parent_path());
    std::error_code ignored;
    // Clears what an earlier run left, as a symlink cannot be created over an existing path. If
    // the removal fails, the creation below throws.
    fs::remove_all(pair, ignored);
    // A relative target would be resolved from the link's own folder, so a root given as "demo"
    // has to be made absolute.
    fs::create_directory_symlink(fs::absolute(models + "/" + model), pair);
  };
  for (const char* language : kLanguages) {
    link("auto-style", language, "translation");
    link("contextual-language-model", language, "rescoring");
  }
  link("transcript-parser", "default", "translation");
}

}  // namespace code_engine_demo
