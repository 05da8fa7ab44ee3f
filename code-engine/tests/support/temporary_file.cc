/*
 * Creates an empty file under a unique name, fills it through WriteFile and deletes it on
 * destruction, ignoring a failed removal.
 */
#include "temporary_file.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "model_root.h"

namespace code_engine_testing {

TemporaryFile::TemporaryFile(const std::string& content, const std::string& suffix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("code-engine-test-XXXXXX" + suffix)).string();
  // The suffix length tells mkstemps where the X's to replace end.
  int fd = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (fd < 0) throw std::runtime_error("cannot make " + pattern);
  close(fd);
  path_ = pattern;
  WriteFile(path_, content);
}

TemporaryFile::~TemporaryFile() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace code_engine_testing
