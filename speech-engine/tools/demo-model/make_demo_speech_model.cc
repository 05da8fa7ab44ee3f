// make-demo-speech-model DIR
// Writes the demo speech model directory under DIR (the value for
// SPEECH_ENGINE_MODELS): tone phones, a small closed vocabulary, a computed
// classifier network and a grammar with the hint nonterminal.

#include <cstdio>
#include <exception>

#include "write_demo_model.h"

int main(int argc, char **argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: make-demo-speech-model DIR\n");
    return 2;
  }
  try {
    demo_model::WriteDemoModel(argv[1]);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "make-demo-speech-model: %s\n", e.what());
    return 1;
  }
  return 0;
}
