/*
 * Writes the ids of the phones that can stand as left context, one decimal id per line, in the
 * spec's order.
 */
#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

void WriteLeftContextPhones(const SpeechModelSpec &spec, const WriteOptions &options) {
  std::string text;
  for (kaldi::int32 id : spec.LeftContextPhones()) text += std::to_string(id) + "\n";
  WriteTextFile(options.root, "export/lang/phones/left_context_phones.int", text);
}

}  // namespace speech_model
