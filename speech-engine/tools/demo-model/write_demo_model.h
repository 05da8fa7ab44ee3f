// Writes the demo speech model directory: every file the speech engine
// loads, in its real format, from the demo model's content.
#ifndef SPEECH_ENGINE_TOOLS_DEMO_MODEL_WRITE_DEMO_MODEL_H_
#define SPEECH_ENGINE_TOOLS_DEMO_MODEL_WRITE_DEMO_MODEL_H_

#include <string>

namespace demo_model {

// Writes the files under root (the value for SPEECH_ENGINE_MODELS),
// creating folders as needed. Raises a Kaldi error when a file cannot be
// written.
void WriteDemoModel(const std::string &root);

}  // namespace demo_model

#endif  // SPEECH_ENGINE_TOOLS_DEMO_MODEL_WRITE_DEMO_MODEL_H_
