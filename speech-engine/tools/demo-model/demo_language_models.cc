/*
 * Writes the decoding and final models as ARPA text and parses such text into a const ARPA model.
 * ArpaText() fixes the layout and the set of bigrams, and each model passes in only a function
 * that gives the log10 probability of a word after a history. DecodingWordCost() restates the
 * decoding text's probability as a natural-log cost for the grammar FST, so the two have to change
 * together.
 */
#include "demo_language_models.h"

#include <cmath>
#include <iomanip>
#include <set>
#include <sstream>
#include <utility>

#include "demo_model_spec.h"
#include "lm/const-arpa-lm-builder.h"

namespace demo_model {

namespace {

// Preferred successors of the final model, which share half of the
// probability mass after their history.
const std::pair<const char *, const char *> kPreferredPairs[] = {
    {"open", "file"}, {"save", "file"}, {"close", "file"}, {"go", "up"},
    {"go", "down"},   {"go", "top"},    {"next", "line"},  {"next", "word"}};

// Histories with bigrams: "<s>", the vocabulary and "#nonterm:hint".
std::vector<kaldi::int32> Histories(const speech_model::SpeechModelSpec &spec) {
  std::vector<kaldi::int32> histories = {spec.WordId("<s>")};
  for (const std::string &word : Vocabulary()) histories.push_back(spec.WordId(word));
  histories.push_back(spec.WordId("#nonterm:hint"));
  return histories;
}

// An ARPA text whose unigrams are uniform over the successors and "<UNK>"
// ("<s>" at -99) and whose bigrams are log10 P(w | h) for every history and
// successor.
template <class Log10Prob>
std::string ArpaText(const speech_model::SpeechModelSpec &spec, Log10Prob bigram) {
  std::vector<kaldi::int32> successors = SuccessorWords(spec), histories = Histories(spec);
  // The set orders the unigrams by id and holds each once: 15 successors (13 words, the hint and
  // the sentence end), the unknown word and the sentence start make 17.
  std::set<kaldi::int32> unigrams(successors.begin(), successors.end());
  unigrams.insert(spec.WordId("<UNK>"));
  unigrams.insert(spec.WordId("<s>"));
  std::ostringstream os;
  os << std::setprecision(17);
  // These counts have to agree with the lines written below: 17 unigrams, and 15 histories times
  // 15 successors, which is 225 bigrams.
  os << "\n\\data\\\nngram 1=" << unigrams.size()
     << "\nngram 2=" << histories.size() * successors.size() << "\n\n\\1-grams:\n";
  // The sentence start takes no share, so the other 16 unigrams get -log10(16), about -1.204.
  const double uniform = -std::log10(static_cast<double>(unigrams.size() - 1));
  for (kaldi::int32 w : unigrams) {
    os << (w == spec.WordId("<s>") ? -99.0 : uniform) << "\t" << w;
    // No history ends in the sentence end, so its line carries no backoff weight.
    if (w != spec.WordId("</s>")) os << "\t0";
    os << "\n";
  }
  os << "\n\\2-grams:\n";
  for (kaldi::int32 h : histories)
    for (kaldi::int32 w : successors) os << bigram(h, w) << "\t" << h << " " << w << "\n";
  os << "\n\\end\\\n";
  return os.str();
}

}  // namespace

std::vector<kaldi::int32> SuccessorWords(const speech_model::SpeechModelSpec &spec) {
  std::vector<kaldi::int32> words;
  for (const std::string &word : Vocabulary()) words.push_back(spec.WordId(word));
  words.push_back(spec.WordId("#nonterm:hint"));
  words.push_back(spec.WordId("</s>"));
  return words;
}

float DecodingWordCost(const speech_model::SpeechModelSpec &spec) {
  // As the const ARPA model keeps the text's log10 value (written exactly):
  // as a natural log in float.
  const double log10_prob = -std::log10(static_cast<double>(SuccessorWords(spec).size()));
  // With 15 successors the log10 value is about -1.176 and the cost ln 15, about 2.708.
  return -static_cast<float>(log10_prob * M_LN10);
}

std::string DecodingArpaText(const speech_model::SpeechModelSpec &spec) {
  const double log10_prob = -std::log10(static_cast<double>(SuccessorWords(spec).size()));
  return ArpaText(spec, [&](kaldi::int32, kaldi::int32) { return log10_prob; });
}

std::string FinalArpaText(const speech_model::SpeechModelSpec &spec) {
  std::set<std::pair<kaldi::int32, kaldi::int32>> preferred;
  for (const auto &pair : kPreferredPairs)
    preferred.emplace(spec.WordId(pair.first), spec.WordId(pair.second));
  const double num_successors = SuccessorWords(spec).size();
  // Each history's probabilities sum to one. "go" has three preferred successors at 0.5 / 3, about
  // 0.167 each, and the other 12 get 0.5 / 12, about 0.042. A history without preferred pairs,
  // such as "file", gives 1/15 to each successor, since halving the mass would leave one half
  // unassigned.
  return ArpaText(spec, [&](kaldi::int32 h, kaldi::int32 w) {
    double num_preferred = 0;
    for (const auto &pair : preferred) num_preferred += (pair.first == h);
    if (num_preferred == 0) return -std::log10(num_successors);
    return std::log10(0.5 /
                      (preferred.count({h, w}) ? num_preferred : num_successors - num_preferred));
  });
}

kaldi::ConstArpaLm BuildDemoConstArpa(const speech_model::SpeechModelSpec &spec,
                                      const std::string &arpa_text) {
  // The text names words by integer id, so the special symbols are given as ids too.
  kaldi::ArpaParseOptions options;
  options.bos_symbol = spec.WordId("<s>");
  options.eos_symbol = spec.WordId("</s>");
  options.unk_symbol = spec.WordId("<UNK>");
  std::istringstream is(arpa_text);
  return kaldi::BuildConstArpaLmFromArpa(options, is);
}

}  // namespace demo_model
