#ifndef CODE_ENGINE_TESTS_SUPPORT_TEMPORARY_FILE_H_
#define CODE_ENGINE_TESTS_SUPPORT_TEMPORARY_FILE_H_

#include <string>

namespace code_engine_testing {

// A uniquely named temporary file holding `content`, its name ending in
// `suffix`; removed with the object.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& content, const std::string& suffix = "");
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace code_engine_testing

#endif  // CODE_ENGINE_TESTS_SUPPORT_TEMPORARY_FILE_H_
