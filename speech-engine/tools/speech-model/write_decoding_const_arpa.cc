#include "arpa_text.h"
#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

// The bigram model the decoding graph's scores come from.
void WriteDecodingConstArpa(const SpeechModelSpec &spec, const WriteOptions &options) {
  WriteLibraryObject(BuildConstArpa(spec, 2), options.root, "export/lang/const_arpa", true);
}

}  // namespace speech_model
