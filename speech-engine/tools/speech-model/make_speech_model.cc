// make-speech-model DIR [--text]
// Writes the tiny, consistent speech model directory under DIR (the value
// for SPEECH_ENGINE_MODELS). --text writes the library objects that have a
// text form in text mode.

#include <cstdio>
#include <cstring>
#include <exception>

#include "model_writers.h"

int main(int argc, char **argv) {
  speech_model::WriteOptions options;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--text") == 0) {
      options.binary = false;
    } else if (options.root.empty() && argv[i][0] != '-') {
      options.root = argv[i];
    } else {
      options.root.clear();
      break;
    }
  }
  if (options.root.empty()) {
    std::fprintf(stderr, "usage: make-speech-model DIR [--text]\n");
    return 2;
  }
  try {
    speech_model::WriteSpeechModel(speech_model::SpeechModelSpec(), options);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "make-speech-model: %s\n", e.what());
    return 1;
  }
  return 0;
}
