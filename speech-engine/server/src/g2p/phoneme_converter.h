#ifndef SPEECH_ENGINE_SERVER_SRC_G2P_PHONEME_CONVERTER_H_
#define SPEECH_ENGINE_SERVER_SRC_G2P_PHONEME_CONVERTER_H_

#include <memory>
#include <string>

#include "phonetisaurus_script.h"

namespace speech_engine {

// Spells out words the lexicon does not know, with a grapheme-to-phoneme
// model. Read-only after construction; safe to use from several threads.
class PhonemeConverter {
 public:
  // Loads the model at `model_path`; throws as PhonetisaurusScript does.
  explicit PhonemeConverter(const std::string &model_path);

  // The best pronunciation of `word`: phoneme symbols separated by single
  // spaces, or the empty string when the model has none.
  std::string CharactersToPhonemes(std::string word) const;

 private:
  std::unique_ptr<PhonetisaurusScript> script;
};

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_G2P_PHONEME_CONVERTER_H_
