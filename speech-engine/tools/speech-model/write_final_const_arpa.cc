#include "arpa_text.h"
#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

// The trigram model lattices are rescored with.
void WriteFinalConstArpa(const SpeechModelSpec &spec, const WriteOptions &options) {
  WriteLibraryObject(BuildConstArpa(spec, 3), options.root, "export/lang/final_const_arpa", true);
}

}  // namespace speech_model
