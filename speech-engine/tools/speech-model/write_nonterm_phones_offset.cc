/*
 * Writes a single line with the decimal id at which the nonterminal phones start.
 */
#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

void WriteNontermPhonesOffset(const SpeechModelSpec &spec, const WriteOptions &options) {
  WriteTextFile(options.root, "export/nonterm_phones_offset.int",
                std::to_string(spec.NontermPhonesOffset()) + "\n");
}

}  // namespace speech_model
