// The content of the demo speech model: "phones" that are pure tones of
// distinct frequencies plus a silence phone, a small closed vocabulary whose
// words are sequences of tones, and the letter-to-tone rule that gives any
// other word a pronunciation. The model writers, the grapheme-to-phoneme
// model and the audio generator all derive their part from here, so that
// they agree.
#ifndef SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_MODEL_SPEC_H_
#define SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_MODEL_SPEC_H_

#include <map>
#include <string>
#include <vector>

#include "speech_model_spec.h"

namespace demo_model {

struct Tone {
  std::string phone;  // base phone symbol
  double frequency;   // Hz
};

// The phone symbol of silence.
extern const char kSilencePhone[];

// The tone phones: frequencies evenly spaced on the mel scale.
const std::vector<Tone> &Tones();

// The words of the word list (besides the special symbols).
const std::vector<std::string> &Vocabulary();

// Lexicon entries for words outside the word list (pronunciations for hint
// words that differ from the letter rule).
const std::map<std::string, std::vector<std::string>> &ExtraPronunciations();

// The tone of a letter (a-z, A-Z: the tone of its alphabet position modulo
// the number of tones); empty for any other character.
std::string LetterTone(char c);

// The tones of a word by the letter rule (characters without a tone are
// skipped); what the grapheme-to-phoneme model gives.
std::vector<std::string> SpelledPronunciation(const std::string &word);

// The pronunciation of a word: its extra lexicon entry if it has one, else
// the letter rule. Empty when the word has no letter.
std::vector<std::string> Pronunciation(const std::string &word);

// Frequency of a tone phone; 0 for silence. Throws std::invalid_argument for
// any other symbol.
double ToneFrequency(const std::string &phone);

// The model directory's symbols in the fixture tool's form: phones with
// word-position variants, disambiguation and nonterminal symbols; the word
// list; the lexicon (word list entries, then the extra pronunciations).
// Sizes of the i-vector models are the tool's small defaults.
speech_model::SpeechModelSpec MakeSpeechModelSpec();

// Number of disambiguation phones "#0", "#1", ... in the phone list.
constexpr int kNumDisambiguationPhones = 10;

}  // namespace demo_model

#endif  // SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_MODEL_SPEC_H_
