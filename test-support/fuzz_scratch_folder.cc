/*
 * Ties a folder on disk to an object's lifetime through its constructor and destructor.
 */
#include "fuzz_scratch_folder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace orvane_fuzz {

ScratchFolder::ScratchFolder(const std::string& parent, const std::string& name)
    : path_(parent + "/fuzz-work/" + name + "." + std::to_string(getpid())) {
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvane_fuzz
