/*
 * Writes the word symbol table as "symbol id" lines, where the id is the word's index in the spec,
 * from 0.
 */
#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

void WriteWords(const SpeechModelSpec &spec, const WriteOptions &options) {
  std::string text;
  for (size_t id = 0; id < spec.words.size(); id++)
    text += spec.words[id] + " " + std::to_string(id) + "\n";
  WriteTextFile(options.root, "export/graph/words.txt", text);
}

}  // namespace speech_model
