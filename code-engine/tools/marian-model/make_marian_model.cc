// Writes a small seeded transformer model directory in the translation
// toolkit's file formats:
//   make-marian-model --out DIR [--seed N] [--vocab V] [--dim-emb D]
//     [--heads H] [--dim-ffn F] [--enc-depth E] [--dec-depth L]
//     [--ffn-depth K] [--activation swish|relu|gelu] [--preprocess OPS]
//     [--postprocess OPS] [--postprocess-emb OPS] [--tied-all] [--rescoring]
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

#include "marian_model_writer.h"

namespace {

// Returns 2 so that main can report a bad command line and exit in one statement; a failure while
// writing the model exits with 1 instead.
int usage(const std::string& problem) {
  std::cerr << "make-marian-model: " << problem
            << "\nusage: make-marian-model --out DIR [--seed N] [--vocab V] [--dim-emb D]"
               " [--heads H] [--dim-ffn F] [--enc-depth E] [--dec-depth L] [--ffn-depth K]"
               " [--activation NAME] [--preprocess OPS] [--postprocess OPS]"
               " [--postprocess-emb OPS] [--tied-all] [--rescoring]\n";
  return 2;
}

bool parseInt(const std::string& text, int& value) {
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "12x" leaves end on the "x". Empty text
  // leaves end on the terminator and needs its own test. Numbers too large for a long are clamped,
  // then fail the upper limit, which also keeps the cast to int exact.
  if (text.empty() || *end != '\0' || parsed < 0 || parsed > 1000000) return false;
  value = (int)parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  code_engine_testing::ModelSpec spec;
  std::string out;
  // The seed passes through an int because the table below holds int pointers. Starting from
  // spec.seed keeps the default when --seed is not given.
  int seed = (int)spec.seed;
  // Each flag maps to the variable it sets, so the parsing loop needs no branch per option, and an
  // option left out keeps the default in spec.
  std::map<std::string, int*> numbers = {{"--seed", &seed},
                                         {"--vocab", &spec.vocab},
                                         {"--dim-emb", &spec.dimEmb},
                                         {"--heads", &spec.heads},
                                         {"--dim-ffn", &spec.dimFfn},
                                         {"--enc-depth", &spec.encDepth},
                                         {"--dec-depth", &spec.decDepth},
                                         {"--ffn-depth", &spec.ffnDepth}};
  std::map<std::string, std::string*> texts = {{"--out", &out},
                                               {"--activation", &spec.activation},
                                               {"--preprocess", &spec.preprocess},
                                               {"--postprocess", &spec.postprocess},
                                               {"--postprocess-emb", &spec.postprocessEmb}};
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--tied-all") {
      spec.tiedAll = true;
    } else if (flag == "--rescoring") {
      spec.rescoring = true;
    } else if (i + 1 < argc && numbers.count(flag)) {
      // The next argument is taken as the value and skipped by the loop; negative numbers are
      // refused by parseInt.
      if (!parseInt(argv[++i], *numbers[flag])) return usage("bad number for " + flag);
    } else if (i + 1 < argc && texts.count(flag)) {
      *texts[flag] = argv[++i];
    } else {
      // Also reached by a known flag that stands last without its value, as in "--out DIR --seed".
      return usage("unknown or incomplete option " + flag);
    }
  }
  if (out.empty()) return usage("--out is required");
  // heads is tested before it divides, so 0 heads is refused without a division by zero. With
  // dim-emb 16, 4 heads pass and 3 do not, as 16 % 3 is 1.
  if (spec.vocab < 3 || spec.dimEmb < 2 || spec.dimEmb % 2 || spec.heads < 1 ||
      spec.dimEmb % spec.heads || spec.dimFfn < 1 || spec.ffnDepth < 1)
    return usage(
        "sizes need vocab >= 3, an even dim-emb divisible by heads, dim-ffn and ffn-depth >= 1");
  spec.seed = (uint32_t)seed;
  try {
    code_engine_testing::WriteModelDirectory(out, spec);
  } catch (const std::exception& e) {
    std::cerr << "make-marian-model: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
