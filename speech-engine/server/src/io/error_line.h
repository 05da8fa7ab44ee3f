// The speech engine's own lines on standard error.
#ifndef SPEECH_ENGINE_SERVER_SRC_IO_ERROR_LINE_H_
#define SPEECH_ENGINE_SERVER_SRC_IO_ERROR_LINE_H_

#include <string>

namespace speech_engine {

// Writes `text` and a newline to standard error in one write, then flushes.
void WriteErrorLine(const std::string &text);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_IO_ERROR_LINE_H_
