/*
 * Defines the phones, words and pronunciations of a tiny speech model. The constructor fills the
 * tables, and a symbol's position in its table is its integer id. The other methods derive ids and
 * phone sets from those positions, so reordering or inserting entries renumbers whatever follows.
 */
#include "speech_model_spec.h"

#include <algorithm>
#include <stdexcept>

namespace speech_model {

namespace {

const char *kSilencePhones[] = {"SIL"};
const char *kNonSilencePhones[] = {"AH", "K", "S", "T"};
const char *kPositions[] = {"_B", "_E", "_I", "_S"};
const int kNumDisambiguation = 3;

}  // namespace

SpeechModelSpec::SpeechModelSpec() {
  phones.push_back("<eps>");
  for (const char *phone : kSilencePhones) {
    phones.push_back(phone);
    for (const char *position : kPositions) phones.push_back(std::string(phone) + position);
  }
  for (const char *phone : kNonSilencePhones)
    for (const char *position : kPositions) phones.push_back(std::string(phone) + position);
  // "#0" has to come directly after the last real phone, since NumRealPhones() counts back from
  // it. Here the real phones are 1 to 21 and "#0" to "#2" are 22 to 24.
  for (int i = 0; i < kNumDisambiguation; i++) phones.push_back("#" + std::to_string(i));
  // Kaldi's grammar code expects this order, with consecutive ids starting at #nonterm_bos (25
  // here) and user-defined nonterminals last.
  for (const char *nonterm :
       {"#nonterm_bos", "#nonterm_begin", "#nonterm_end", "#nonterm_reenter", "#nonterm:hint"})
    phones.push_back(nonterm);

  // Pronunciations name phones without position suffixes. Apart from SIL, such names are not in
  // `phones`, so PhoneId("AH") throws until a suffix such as "_B" is added.
  lexicon = {{"!SIL", {"SIL"}},          {"<UNK>", {"SIL"}},
             {"at", {"AH", "T"}},        {"cat", {"K", "AH", "T"}},
             {"cats", {"K", "AH", "T", "S"}}, {"sat", {"S", "AH", "T"}},
             {"tack", {"T", "AH", "K"}}, {"task", {"T", "AH", "S", "K"}},
             // Not in the word list: pronunciations for hint words.
             {"cast", {"K", "AH", "S", "T"}}, {"tact", {"T", "AH", "K", "T"}}};
  words = {"<eps>", "!SIL", "<UNK>", "at", "cat", "cats", "sat", "tack", "task",
           "#0",    "<s>",  "</s>",  "#nonterm_begin", "#nonterm_end", "#nonterm:hint"};
}

kaldi::int32 SpeechModelSpec::PhoneId(const std::string &phone) const {
  auto it = std::find(phones.begin(), phones.end(), phone);
  if (it == phones.end()) throw std::invalid_argument("no phone " + phone);
  return static_cast<kaldi::int32>(it - phones.begin());
}

// Throws for words that appear only in the lexicon, such as "cast".
kaldi::int32 SpeechModelSpec::WordId(const std::string &word) const {
  auto it = std::find(words.begin(), words.end(), word);
  if (it == words.end()) throw std::invalid_argument("no word " + word);
  return static_cast<kaldi::int32>(it - words.begin());
}

kaldi::int32 SpeechModelSpec::NumRealPhones() const { return PhoneId("#0") - 1; }

std::vector<kaldi::int32> SpeechModelSpec::DisambiguationPhones() const {
  std::vector<kaldi::int32> ids;
  for (int i = 0; i < kNumDisambiguation; i++) ids.push_back(PhoneId("#" + std::to_string(i)));
  return ids;
}

kaldi::int32 SpeechModelSpec::NontermPhonesOffset() const { return PhoneId("#nonterm_bos"); }

// Collects the phones that can end a word (suffix _E or _S), then plain SIL and #nonterm_bos. The
// result is not sorted: 3, 5, 7, ... 21, then 1 and 25.
std::vector<kaldi::int32> SpeechModelSpec::LeftContextPhones() const {
  std::vector<kaldi::int32> ids;
  for (kaldi::int32 p = 1; p <= NumRealPhones(); p++) {
    const std::string &name = phones[p];
    if (name.size() > 2 && (name.compare(name.size() - 2, 2, "_E") == 0 ||
                            name.compare(name.size() - 2, 2, "_S") == 0))
      ids.push_back(p);
  }
  ids.push_back(PhoneId("SIL"));
  ids.push_back(NontermPhonesOffset());
  return ids;
}

}  // namespace speech_model
