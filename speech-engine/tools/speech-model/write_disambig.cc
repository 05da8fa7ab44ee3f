/*
 * Writes the disambiguation phone ids to disambig.int, one decimal id per line, in the order the
 * spec returns them.
 */
#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

void WriteDisambig(const SpeechModelSpec &spec, const WriteOptions &options) {
  std::string text;
  for (kaldi::int32 id : spec.DisambiguationPhones()) text += std::to_string(id) + "\n";
  WriteTextFile(options.root, "export/graph/phones/disambig.int", text);
}

}  // namespace speech_model
