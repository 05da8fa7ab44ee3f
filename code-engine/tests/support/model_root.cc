/*
 * Locates and reads the fixture models and builds throwaway model roots from them. A new root
 * consists of links into the fixtures, which is cheap but shares the files between pairs. A pair
 * is therefore turned into a real directory of copies before a test changes it, and the other
 * pairs keep their links.
 */
#include "model_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "language.h"

namespace code_engine_testing {
namespace {

namespace fs = std::filesystem;

const std::vector<core::Language> kEveryLanguage = {
    core::LANGUAGE_JAVA,    core::LANGUAGE_PYTHON,    core::LANGUAGE_JAVASCRIPT,
    core::LANGUAGE_SCSS,    core::LANGUAGE_HTML,      core::LANGUAGE_DART,
    core::LANGUAGE_KOTLIN,  core::LANGUAGE_CPLUSPLUS, core::LANGUAGE_BASH,
    core::LANGUAGE_DEFAULT, core::LANGUAGE_CSHARP,    core::LANGUAGE_GO,
    core::LANGUAGE_RUST,    core::LANGUAGE_RUBY};

// The pair's directory without its final slash (a link or a folder).
std::string PairPath(const std::string& root, code_engine::Model kind, core::Language language) {
  // With the final slash, parent_path() would name the pair itself, and the constructor would
  // create a directory where the link has to go.
  std::string directory = code_engine::ModelDirectory(root, kind, language);
  directory.pop_back();
  return directory;
}

}  // namespace

std::string FixturesDir() { return std::string(ORVANE_SHARED_DIR) + "/fixtures/marian-generated/"; }

std::string FixtureModelDir(code_engine::Model kind) {
  switch (kind) {
    case code_engine::MODEL_AUTO_STYLE: return FixturesDir() + "root/export/auto-style/java/";
    case code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL:
      return FixturesDir() + "root/export/contextual-language-model/java/";
    default: return FixturesDir() + "root/export/transcript-parser/default/";
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

TemporaryModelRoot::TemporaryModelRoot() {
  std::string pattern = (fs::temp_directory_path() / "code-engine-root-XXXXXX").string();
  // mkdtemp creates the folder and replaces the X characters in place, so it needs a writable
  // buffer, and the pattern afterwards holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  path_ = pattern;
  auto link = [this](code_engine::Model kind, core::Language language) {
    fs::path pair = PairPath(path_, kind, language);
    fs::create_directories(pair.parent_path());
    std::string target = FixtureModelDir(kind);
    target.pop_back();
    fs::create_directory_symlink(target, pair);
  };
  // 14 languages for each of two kinds, plus the single transcript-parser pair below, make 29
  // links.
  for (core::Language language : kEveryLanguage) {
    link(code_engine::MODEL_AUTO_STYLE, language);
    link(code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL, language);
  }
  link(code_engine::MODEL_TRANSCRIPT_PARSER, core::LANGUAGE_DEFAULT);
}

TemporaryModelRoot::~TemporaryModelRoot() {
  // The error_code overload reports failures without throwing, which a destructor must not do.
  // remove_all deletes links without following them, so the fixtures survive.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TemporaryModelRoot::MakeCopy(code_engine::Model kind, core::Language language) {
  fs::path pair = PairPath(path_, kind, language);
  // A pair that is no longer a link was copied by an earlier call. Returning here keeps the
  // changes made since, so ReplaceConfig and RemoveFile can be used one after the other on the
  // same pair.
  if (!fs::is_symlink(pair)) return;
  // Removes the link itself, not the directory it points to.
  fs::remove(pair);
  fs::create_directory(pair);
  for (const auto& entry : fs::directory_iterator(FixtureModelDir(kind)))
    fs::copy_file(entry.path(), pair / entry.path().filename());
}

void TemporaryModelRoot::ReplaceConfig(code_engine::Model kind, core::Language language,
                                       const std::string& config_text) {
  // Has to come first: writing through the link would overwrite the fixture's own config.yml,
  // which other pairs of this kind share.
  MakeCopy(kind, language);
  WriteFile(PairPath(path_, kind, language) + "/config.yml", config_text);
}

void TemporaryModelRoot::RemoveFile(code_engine::Model kind, core::Language language,
                                    const std::string& file) {
  // Without the copy, the removal would go through the link and delete the fixture's file.
  MakeCopy(kind, language);
  fs::remove(PairPath(path_, kind, language) + "/" + file);
}

}  // namespace code_engine_testing
