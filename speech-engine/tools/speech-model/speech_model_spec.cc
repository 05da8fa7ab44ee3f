/*
 * Defines the phones, words and pronunciations of a synthetic speech model, in a tiny default form
 * and a larger generated one. A symbol's id is its position in the phone or word list, so the
 * order of insertion fixes the numbering. The id queries search these lists by name, and they rely
 * on the phone layout made by SetPhones: real phones first, then disambiguation symbols, then
 * nonterminals.
 */
#include "speech_model_spec.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace speech_model {

namespace {

const char *kPositions[] = {"_B", "_E", "_I", "_S"};
// Shared by SetPhones and DisambiguationPhones, so the symbols created and those looked up stay in
// step.
const int kNumDisambiguation = 3;

}  // namespace

// Rebuilds the list from <eps> at id 0. A silence phone takes five ids, plain and with each
// position, and the others take four. The default spec gives SIL 1 to 5, AH, K, S and T 6 to 21,
// #0 to #2 22 to 24, and #nonterm_bos 25.
void SpeechModelSpec::SetPhones(const std::vector<std::string> &silence,
                                const std::vector<std::string> &non_silence) {
  phones = {"<eps>"};
  for (const std::string &phone : silence) {
    phones.push_back(phone);
    for (const char *position : kPositions) phones.push_back(phone + position);
  }
  for (const std::string &phone : non_silence)
    for (const char *position : kPositions) phones.push_back(phone + position);
  for (int i = 0; i < kNumDisambiguation; i++) phones.push_back("#" + std::to_string(i));
  for (const char *nonterm :
       {"#nonterm_bos", "#nonterm_begin", "#nonterm_end", "#nonterm_reenter", "#nonterm:hint"})
    phones.push_back(nonterm);
}

SpeechModelSpec SpeechModelSpec::Realistic(int num_words) {
  // Starts from the tiny default spec, so fields not set below keep their default values.
  SpeechModelSpec spec;
  std::vector<std::string> base = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH",
                                   "EH", "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
                                   "L",  "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S",  "SH",
                                   "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH", "AX"};
  spec.SetPhones({"SIL"}, base);
  spec.lexicon = {{"!SIL", {"SIL"}}, {"<UNK>", {"SIL"}}};
  spec.words = {"<eps>", "!SIL", "<UNK>"};
  // The fixed seed makes the lexicon repeatable; adding or reordering draws changes the
  // pronunciations that follow. Both distribution bounds are inclusive, hence the size minus one.
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> length(2, 6), phone(0, static_cast<int>(base.size()) - 1);
  char name[16];
  for (int i = 0; i < num_words; i++) {
    std::snprintf(name, sizeof(name), "w%06d", i);
    std::vector<std::string> pronunciation;
    for (int n = length(generator); n > 0; n--) pronunciation.push_back(base[phone(generator)]);
    spec.lexicon.emplace_back(name, pronunciation);
    spec.words.push_back(name);
  }
  // These follow the generated words, so their ids move with num_words: word i has id i + 3 and #0
  // has num_words + 3.
  for (const char *symbol :
       {"#0", "<s>", "</s>", "#nonterm_begin", "#nonterm_end", "#nonterm:hint"})
    spec.words.push_back(symbol);
  // The 40 base phones and SIL make 40 * 4 + 5 = 165 real phones; with two pdf classes and 18
  // groups, 165 * 2 * 18 = 5940.
  spec.left_context_groups = 18;  // 5940 pdfs
  spec.lda_dim = 40;
  spec.num_gauss = 512;
  spec.ivector_dim = 100;
  spec.nnet_hidden_dim = 2200;
  spec.nnet_num_hidden_layers = 5;
  return spec;
}

SpeechModelSpec::SpeechModelSpec() {
  SetPhones({"SIL"}, {"AH", "K", "S", "T"});
  // Pronunciations use base names without position suffixes. Apart from SIL, these are not in the
  // phone list, so PhoneId would throw on a bare "AH".
  lexicon = {{"!SIL", {"SIL"}},
             {"<UNK>", {"SIL"}},
             {"at", {"AH", "T"}},
             {"cat", {"K", "AH", "T"}},
             {"cats", {"K", "AH", "T", "S"}},
             {"sat", {"S", "AH", "T"}},
             {"tack", {"T", "AH", "K"}},
             {"task", {"T", "AH", "S", "K"}},
             // Not in the word list: pronunciations for hint words.
             {"cast", {"K", "AH", "S", "T"}},
             {"tact", {"T", "AH", "K", "T"}}};
  words = {"<eps>", "!SIL", "<UNK>",          "at",           "cat",
           "cats",  "sat",  "tack",           "task",         "#0",
           "<s>",   "</s>", "#nonterm_begin", "#nonterm_end", "#nonterm:hint"};
}

// Linear search that returns the first match and throws if there is none.
kaldi::int32 SpeechModelSpec::PhoneId(const std::string &phone) const {
  auto it = std::find(phones.begin(), phones.end(), phone);
  if (it == phones.end()) throw std::invalid_argument("no phone " + phone);
  return static_cast<kaldi::int32>(it - phones.begin());
}

kaldi::int32 SpeechModelSpec::WordId(const std::string &word) const {
  auto it = std::find(words.begin(), words.end(), word);
  if (it == words.end()) throw std::invalid_argument("no word " + word);
  return static_cast<kaldi::int32>(it - words.begin());
}

// Holds because the real phones fill ids 1 up to the one before #0: 22 - 1 = 21 in the default
// spec.
kaldi::int32 SpeechModelSpec::NumRealPhones() const { return PhoneId("#0") - 1; }

std::vector<kaldi::int32> SpeechModelSpec::DisambiguationPhones() const {
  std::vector<kaldi::int32> ids;
  ids.reserve(kNumDisambiguation);
  for (int i = 0; i < kNumDisambiguation; i++) ids.push_back(PhoneId("#" + std::to_string(i)));
  return ids;
}

kaldi::int32 SpeechModelSpec::NontermPhonesOffset() const { return PhoneId("#nonterm_bos"); }

std::vector<kaldi::int32> SpeechModelSpec::LeftContextPhones() const {
  std::vector<kaldi::int32> ids;
  for (kaldi::int32 p = 1; p <= NumRealPhones(); p++) {
    const std::string &name = phones[p];
    // The size test keeps the subtraction from wrapping round on short names.
    if (name.size() > 2 && (name.compare(name.size() - 2, 2, "_E") == 0 ||
                            name.compare(name.size() - 2, 2, "_S") == 0))
      ids.push_back(p);
  }
  // Plain SIL has no suffix for the loop to match, and #nonterm_bos lies beyond the real phones,
  // so both are appended here. The result is therefore not sorted: the default list ends 19, 21,
  // 1, 25.
  ids.push_back(PhoneId("SIL"));
  ids.push_back(NontermPhonesOffset());
  return ids;
}

}  // namespace speech_model
