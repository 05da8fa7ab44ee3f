/*
 * Writes a message and its newline to standard error with one call.
 */
#include "error_line.h"

#include <cstdio>

namespace speech_engine {

void WriteErrorLine(const std::string &text) {
  const std::string line = text + '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace speech_engine
