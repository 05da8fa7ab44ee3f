// The code engine's own lines on standard error.
#ifndef CODE_ENGINE_ERROR_LINE_H_
#define CODE_ENGINE_ERROR_LINE_H_

#include <string>

namespace code_engine {

// Writes `text` and a newline to standard error in one write, then flushes.
void WriteErrorLine(const std::string& text);

}  // namespace code_engine

#endif  // CODE_ENGINE_ERROR_LINE_H_
