#ifndef CODE_ENGINE_TESTS_SUPPORT_MODEL_ROOT_H_
#define CODE_ENGINE_TESTS_SUPPORT_MODEL_ROOT_H_

#include <string>

#include "code-engine.pb.h"
#include "core.pb.h"

namespace code_engine_testing {

// The folder of the real toolkit's fixtures, ending in '/': root/ with one
// model directory per kind (auto-style/java, contextual-language-model/java,
// transcript-parser/default), inputs/ and outputs/.
std::string FixturesDir();

// The fixture model directory of a kind, ending in '/'.
std::string FixtureModelDir(code_engine::Model kind);

// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// A model root in a fresh temporary folder holding the directories of all 29
// pairs, each a link to the fixture directory of its kind. Removed with the
// object.
class TemporaryModelRoot {
 public:
  TemporaryModelRoot();
  ~TemporaryModelRoot();
  TemporaryModelRoot(const TemporaryModelRoot&) = delete;
  TemporaryModelRoot& operator=(const TemporaryModelRoot&) = delete;

  const std::string& path() const { return path_; }

  // Replaces the pair's link by a real directory holding copies of the
  // fixture files of its kind, with `config_text` as its "config.yml".
  void ReplaceConfig(code_engine::Model kind, core::Language language,
                     const std::string& config_text);
  // Removes one file of the pair's directory (made a copy first).
  void RemoveFile(code_engine::Model kind, core::Language language, const std::string& file);

 private:
  void MakeCopy(code_engine::Model kind, core::Language language);

  std::string path_;
};

}  // namespace code_engine_testing

#endif  // CODE_ENGINE_TESTS_SUPPORT_MODEL_ROOT_H_
