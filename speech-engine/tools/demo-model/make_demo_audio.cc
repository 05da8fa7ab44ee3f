// make-demo-audio OUT.wav [--phone-seconds S] [--gap-seconds S]
//                 [--edge-seconds S] [--amplitude A] [--noise N] [--seed N]
//                 WORD...
// Writes the tone audio of the words (16 kHz, 16-bit mono) as the demo
// speech model pronounces them: its lexicon, else one tone per letter.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "tone_audio.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: make-demo-audio OUT.wav [--phone-seconds S] [--gap-seconds S] "
               "[--edge-seconds S] [--amplitude A] [--noise N] [--seed N] WORD...\n");
  return 2;
}

// Parses a non-negative number; false when the text is not one.
bool ParseNumber(const char *text, double *value) {
  char *end = nullptr;
  *value = std::strtod(text, &end);
  return end != text && *end == '\0' && *value >= 0.0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return Usage();
  const std::string output = argv[1];
  demo_model::ToneAudioOptions options;
  struct Flag {
    const char *name;
    double *value;
  };
  double seed = options.seed;
  const Flag flags[] = {{"--phone-seconds", &options.phone_seconds},
                        {"--gap-seconds", &options.gap_seconds},
                        {"--edge-seconds", &options.edge_seconds},
                        {"--amplitude", &options.amplitude},
                        {"--noise", &options.noise},
                        {"--seed", &seed}};
  std::vector<std::string> words;
  for (int i = 2; i < argc; i++) {
    if (argv[i][0] != '-') {
      words.push_back(argv[i]);
      continue;
    }
    const Flag *flag = nullptr;
    for (const Flag &f : flags)
      if (std::strcmp(argv[i], f.name) == 0) flag = &f;
    if (flag == nullptr || i + 1 == argc || !ParseNumber(argv[i + 1], flag->value)) return Usage();
    i++;
  }
  if (words.empty() || options.phone_seconds <= 0.0 || options.amplitude > 32767.0) return Usage();
  options.seed = static_cast<unsigned>(seed);
  try {
    demo_model::WriteWav(output, demo_model::SynthesizeWords(words, options));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "make-demo-audio: %s\n", e.what());
    return 1;
  }
  return 0;
}
