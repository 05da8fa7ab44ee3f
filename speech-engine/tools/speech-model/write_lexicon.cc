#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

// Dictionary form: the word, then its base phones (no position suffixes).
void WriteLexicon(const SpeechModelSpec &spec, const WriteOptions &options) {
  std::string text;
  for (const auto &entry : spec.lexicon) {
    text += entry.first;
    for (const std::string &phone : entry.second) text += " " + phone;
    text += "\n";
  }
  WriteTextFile(options.root, "export/lang/lexicon.txt", text);
}

}  // namespace speech_model
