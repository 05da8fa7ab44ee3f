/*
 * Asks the model for its single best result for a word and writes the phoneme ids of that result
 * as symbol names with spaces between them.
 */
#include "phoneme_converter.h"

#include <vector>

namespace speech_engine {

PhonemeConverter::PhonemeConverter(const std::string &model_path)
    : script(std::make_unique<PhonetisaurusScript>(model_path)) {}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface takes it by value.
std::string PhonemeConverter::CharactersToPhonemes(std::string word) const {
  const std::vector<PathData> results = script->Phoneticize(word, 1, 3000, 99.0f, 0.0);
  // A word without a path through the model ends here; a path whose phonemes were all excluded
  // gives the empty string through the loop.
  if (results.empty()) return "";
  const std::vector<int32_t> &phonemes = results[0].unique_output_labels;
  std::string pronunciation;
  for (size_t i = 0; i < phonemes.size(); ++i) {
    if (i > 0) pronunciation += ' ';
    pronunciation += script->output_symbols->Find(phonemes[i]);
  }
  return pronunciation;
}

}  // namespace speech_engine
