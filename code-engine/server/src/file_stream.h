#ifndef CODE_ENGINE_FILE_STREAM_H_
#define CODE_ENGINE_FILE_STREAM_H_

#include <memory>
#include <sstream>
#include <string>

namespace code_engine {

// An in-memory stream over the whole content of the file at `path`, read at
// once as raw bytes (no line-end translation). A file that cannot be opened
// or read gives an empty stream; nothing is reported.
std::unique_ptr<std::istringstream> FileStream(const std::string& path);

}  // namespace code_engine

#endif  // CODE_ENGINE_FILE_STREAM_H_
