/*
 * Writes the phone symbol table as "symbol id" lines, where the id is the symbol's index in the
 * spec, from 0.
 */
#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

void WritePhones(const SpeechModelSpec &spec, const WriteOptions &options) {
  std::string text;
  for (size_t id = 0; id < spec.phones.size(); id++)
    text += spec.phones[id] + " " + std::to_string(id) + "\n";
  WriteTextFile(options.root, "export/lang/phones.txt", text);
}

}  // namespace speech_model
