// A folder of its own for the files a fuzz target writes while it starts
// (its models): <parent>/fuzz-work/<name>.<process id>, created empty and
// removed with the object, so that several runs of one target can start at
// once.
#ifndef TEST_SUPPORT_FUZZ_SCRATCH_FOLDER_H_
#define TEST_SUPPORT_FUZZ_SCRATCH_FOLDER_H_

#include <string>

namespace orvane_fuzz {

class ScratchFolder {
 public:
  // Throws std::filesystem::filesystem_error when the folder cannot be made.
  ScratchFolder(const std::string& parent, const std::string& name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace orvane_fuzz

#endif  // TEST_SUPPORT_FUZZ_SCRATCH_FOLDER_H_
