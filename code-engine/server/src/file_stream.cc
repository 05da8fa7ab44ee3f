/*
 * Copies a file's bytes into a string and wraps that, so the file is closed on return.
 */
#include "file_stream.h"

#include <fstream>
#include <iterator>

namespace code_engine {

std::unique_ptr<std::istringstream> FileStream(const std::string& path) {
  std::ifstream file(path, std::ios::in | std::ios::binary);
  std::string content;
  try {
    // A path that did not open skips the read, leaving the content empty.
    if (file)
      content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    content.clear();  // opened but not readable, a directory for one
  }
  return std::make_unique<std::istringstream>(std::move(content));
}

}  // namespace code_engine
