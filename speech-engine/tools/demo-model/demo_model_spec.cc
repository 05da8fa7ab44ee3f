/*
 * Defines the tones, the words and their pronunciations, and assembles them into the symbol lists
 * of a model spec. Tones() comes first in the chain: LetterTone() indexes it,
 * SpelledPronunciation() applies that to each character, and Pronunciation() falls back on the
 * result when a word has no extra entry. The tables are built once, on first use, and returned by
 * reference. The order of the lists matters, because a phone's id is its position.
 */
#include "demo_model_spec.h"

#include <cmath>
#include <stdexcept>

namespace demo_model {

const char kSilencePhone[] = "SIL";

namespace {

const int kNumTones = 12;
const double kLowestTone = 300.0, kHighestTone = 4000.0;

double Mel(double hz) { return 1127.0 * std::log(1.0 + hz / 700.0); }
double InverseMel(double mel) { return 700.0 * (std::exp(mel / 1127.0) - 1.0); }

}  // namespace

const std::vector<Tone> &Tones() {
  static const std::vector<Tone> tones = [] {
    std::vector<Tone> result;
    result.reserve(kNumTones);
    double low = Mel(kLowestTone), high = Mel(kHighestTone);
    // Dividing by kNumTones - 1 puts both limits in the set: T0 is 300 Hz and T11 is 4000 Hz. The
    // steps between are about 158.6 mel, so T1 lies near 451 Hz.
    for (int i = 0; i < kNumTones; i++)
      result.push_back(
          {"T" + std::to_string(i), InverseMel(low + (high - low) * i / (kNumTones - 1))});
    return result;
  }();
  return tones;
}

const std::vector<std::string> &Vocabulary() {
  static const std::vector<std::string> words = {"close", "down", "file",  "go",   "line",
                                                 "next",  "open", "paste", "save", "top",
                                                 "undo",  "up",   "word"};
  return words;
}

const std::map<std::string, std::vector<std::string>> &ExtraPronunciations() {
  // The letter rule would give T10 T2 T7 T11 T8 T1 here, so this entry shows whether the lexicon
  // was consulted.
  static const std::map<std::string, std::vector<std::string>> entries = {
      {"kotlin", {"T9", "T6", "T0"}}};
  return entries;
}

std::string LetterTone(char c) {
  int position;
  if (c >= 'a' && c <= 'z')
    position = c - 'a';
  else if (c >= 'A' && c <= 'Z')
    position = c - 'A';
  else
    return "";
  // Letters twelve places apart share a tone: "a", "m" and "y" all give T0, and "o" (position 14)
  // gives T2.
  return Tones()[position % Tones().size()].phone;
}

std::vector<std::string> SpelledPronunciation(const std::string &word) {
  std::vector<std::string> phones;
  for (char c : word) {
    std::string tone = LetterTone(c);
    if (!tone.empty()) phones.push_back(tone);
  }
  return phones;
}

std::vector<std::string> Pronunciation(const std::string &word) {
  auto extra = ExtraPronunciations().find(word);
  return extra != ExtraPronunciations().end() ? extra->second : SpelledPronunciation(word);
}

// Takes base symbols only; a position variant such as "T0_B" matches nothing and throws.
double ToneFrequency(const std::string &phone) {
  if (phone == kSilencePhone) return 0.0;
  for (const Tone &tone : Tones())
    if (tone.phone == phone) return tone.frequency;
  throw std::invalid_argument("not a phone of the demo model: " + phone);
}

speech_model::SpeechModelSpec MakeSpeechModelSpec() {
  speech_model::SpeechModelSpec spec;
  const char *positions[] = {"_B", "_E", "_I", "_S"};
  // The empty symbol has to stay first, as FSTs reserve label 0 for epsilon.
  spec.phones = {"<eps>", kSilencePhone};
  for (const char *position : positions)
    spec.phones.push_back(kSilencePhone + std::string(position));
  for (const Tone &tone : Tones())
    for (const char *position : positions) spec.phones.push_back(tone.phone + position);
  for (int i = 0; i < kNumDisambiguationPhones; i++) spec.phones.push_back("#" + std::to_string(i));
  // The order is fixed by Kaldi's grammar decoding, which finds the nonterminals by offset from
  // "#nonterm_bos"; "#nonterm:hint" is at offset 4, which LoadedDemoModel::HintFsts() adds.
  for (const char *nonterm :
       {"#nonterm_bos", "#nonterm_begin", "#nonterm_end", "#nonterm_reenter", "#nonterm:hint"})
    spec.phones.push_back(nonterm);

  spec.words = {"<eps>", "!SIL", "<UNK>"};
  spec.lexicon = {{"!SIL", {kSilencePhone}}, {"<UNK>", {kSilencePhone}}};
  for (const std::string &word : Vocabulary()) {
    spec.words.push_back(word);
    spec.lexicon.emplace_back(word, Pronunciation(word));
  }
  // These words get a lexicon entry but no place in spec.words.
  for (const auto &entry : ExtraPronunciations())
    spec.lexicon.emplace_back(entry.first, entry.second);
  for (const char *symbol :
       {"#0", "<s>", "</s>", "#nonterm_begin", "#nonterm_end", "#nonterm:hint"})
    spec.words.push_back(symbol);
  return spec;
}

}  // namespace demo_model
