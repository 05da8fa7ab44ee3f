/*
 * Generates a small ARPA language model as text and compiles it to Kaldi's const ARPA form.
 * Successor words are picked by vocabulary position, not from data, so the text depends only on
 * the spec and the order. The n-grams are collected before printing because the header states
 * their counts.
 */
#include "arpa_text.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "lm/const-arpa-lm-builder.h"

namespace speech_model {

namespace {

std::vector<kaldi::int32> UnigramWords(const SpeechModelSpec &spec) {
  std::vector<kaldi::int32> ids;
  for (size_t id = 1; id < spec.words.size(); id++) {
    const std::string &w = spec.words[id];
    if (w == "!SIL" || w == "#0" || w == "#nonterm_begin" || w == "#nonterm_end") continue;
    ids.push_back(static_cast<kaldi::int32>(id));
  }
  return ids;
}

}  // namespace

std::string ArpaText(const SpeechModelSpec &spec, int order) {
  std::vector<kaldi::int32> vocab = UnigramWords(spec);
  kaldi::int32 bos = spec.WordId("<s>"), eos = spec.WordId("</s>");
  // Successors of each history word: the next two vocabulary words that are
  // not <s> (cyclically), so every history has children.
  std::vector<kaldi::int32> targets;
  for (kaldi::int32 w : vocab)
    if (w != bos) targets.push_back(w);
  // Takes an index into vocab but reads targets, which lacks <s>. In the default spec, word 8 at
  // index 6 is followed by 11 and 14, and <s> at index 7 by 14 and, wrapping round, 2.
  auto successors = [&](size_t i) {
    return std::vector<kaldi::int32>{targets[(i + 1) % targets.size()],
                                     targets[(i + 2) % targets.size()]};
  };
  std::vector<std::pair<kaldi::int32, kaldi::int32>> bigrams;
  for (size_t i = 0; i < vocab.size(); i++) {
    if (vocab[i] == eos) continue;
    for (kaldi::int32 next : successors(i)) bigrams.emplace_back(vocab[i], next);
  }
  std::unordered_map<kaldi::int32, size_t> position;
  for (size_t i = 0; i < vocab.size(); i++) position[vocab[i]] = i;
  std::vector<std::vector<kaldi::int32>> trigrams;
  if (order == 3) {
    for (const auto &b : bigrams) {
      if (b.second == eos) continue;
      // Reusing the first successor of the middle word makes the last two words a bigram as well:
      // 2 3 extends to 2 3 4, and 3 4 is listed.
      trigrams.push_back({b.first, b.second, successors(position.at(b.second))[0]});
    }
  }
  std::ostringstream os;
  os << "\n\\data\\\nngram 1=" << vocab.size() << "\nngram 2=" << bigrams.size() << "\n";
  if (order == 3) os << "ngram 3=" << trigrams.size() << "\n";
  os << "\n\\1-grams:\n";
  // <s> has its own -99 and is left out of the count: the default spec's 10 unigrams give
  // -log10(9), about -0.954.
  double uniform = -std::log10(static_cast<double>(vocab.size() - 1));
  for (kaldi::int32 w : vocab) {
    os << (w == bos ? -99.0 : uniform) << "\t" << w;
    // Back-off weight, log10 of one half. </s> has no successors, so it takes none.
    if (w != eos) os << "\t-0.30103";
    os << "\n";
  }
  os << "\n\\2-grams:\n";
  for (const auto &b : bigrams) {
    os << "-0.4\t" << b.first << " " << b.second;
    // Back-off weights belong to n-grams that can be extended, so bigrams carry one only when
    // trigrams follow.
    if (order == 3 && b.second != eos) os << "\t-0.2";
    os << "\n";
  }
  if (order == 3) {
    os << "\n\\3-grams:\n";
    for (const auto &t : trigrams) os << "-0.25\t" << t[0] << " " << t[1] << " " << t[2] << "\n";
  }
  os << "\n\\end\\\n";
  return os.str();
}

kaldi::ConstArpaLm BuildConstArpa(const SpeechModelSpec &spec, int order) {
  kaldi::ArpaParseOptions options;
  options.bos_symbol = spec.WordId("<s>");
  options.eos_symbol = spec.WordId("</s>");
  options.unk_symbol = spec.WordId("<UNK>");
  // The words are already integer ids, so parsing needs no symbol table.
  std::istringstream is(ArpaText(spec, order));
  return kaldi::BuildConstArpaLmFromArpa(options, is);
}

}  // namespace speech_model
