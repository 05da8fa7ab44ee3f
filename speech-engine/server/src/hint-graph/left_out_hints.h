// The warning line for a hint word that its hint graph leaves out.
#ifndef SPEECH_ENGINE_SERVER_SRC_HINT_GRAPH_LEFT_OUT_HINTS_H_
#define SPEECH_ENGINE_SERVER_SRC_HINT_GRAPH_LEFT_OUT_HINTS_H_

#include <string>

namespace speech_engine {

// The word in double quotes, printable on any terminal: control bytes,
// quotes and backslashes, and every byte above 0x7F of a word that is not
// valid UTF-8, are written as \xNN.
std::string QuotedHint(const std::string &word);

// Writes "Hint word QUOTED left out: WHY" to standard error.
void WarnHintLeftOut(const std::string &word, const std::string &why);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_HINT_GRAPH_LEFT_OUT_HINTS_H_
