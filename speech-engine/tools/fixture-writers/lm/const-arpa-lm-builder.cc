#include "lm/const-arpa-lm-builder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "util/kaldi-io.h"
#include "util/text-utils.h"

namespace kaldi {

namespace {

struct NgramState {
  float logprob = 0.0f;
  float backoff = 0.0f;
  // Children of the highest order are leaves, stored by their log-probability.
  std::map<int32, float> leaf_children;
  std::map<int32, const std::vector<int32> *> state_children;
};

// The n-grams below the highest order, by word sequence.
using NgramStates = std::map<std::vector<int32>, NgramState>;

// What the n-gram sections hold: the states and the largest unigram word id.
struct ArpaNgrams {
  NgramStates states;
  int32 max_unigram = 0;
};

// An n-gram line of the ARPA text, its values as natural logs (backoff 0
// when the line has none).
struct Ngram {
  std::vector<int32> words;
  float logprob = 0.0f;
  float backoff = 0.0f;
};

// The flat arrays of a ConstArpaLm.
struct StateLayout {
  std::vector<int32> lm_states;
  std::vector<int64> unigrams;
  std::vector<int64> overflow;
};

// Offsets of the stored states in the flat state array, by the address of
// their word sequence in NgramStates.
using StateOffsets = std::map<const std::vector<int32> *, int64>;

// The lines of an ARPA text, trimmed, and the number of the last one read.
class ArpaLines {
 public:
  explicit ArpaLines(std::istream &in) : in_(in) {}

  // False at the end of the text.
  bool Next(std::string *line) {
    if (!std::getline(in_, *line)) return false;
    number_++;
    Trim(line);
    return true;
  }

  int32 number() const { return number_; }

 private:
  std::istream &in_;
  int32 number_ = 0;
};

int32 FloatBits(float f) {
  int32 i;
  std::memcpy(&i, &f, sizeof(i));
  return i;
}

std::string SequenceText(const std::vector<int32> &words) {
  std::ostringstream os;
  for (size_t i = 0; i < words.size(); i++) os << (i ? " " : "") << words[i];
  return os.str();
}

// An ARPA value (log10) as a natural log.
float ToNaturalLog(const std::string &text, int32 line_number) {
  float value;
  if (!ConvertStringToReal(text, &value))
    KALDI_ERR << "In line " << line_number << ": invalid number " << text;
  return static_cast<float>(value * M_LN10);
}

void CheckBosAndEos(const ArpaParseOptions &options) {
  if (options.bos_symbol <= 0 || options.eos_symbol <= 0 ||
      options.bos_symbol == options.eos_symbol)
    KALDI_ERR << "BuildConstArpaLm: invalid bos/eos symbols " << options.bos_symbol << ", "
              << options.eos_symbol;
}

// The count of an "ngram N=COUNT" line whose order must be `order`.
int64 ParseCountLine(const std::string &line, int32 order, int32 line_number) {
  std::string spec = line.substr(6);
  size_t eq = spec.find('=');
  int32 line_order;
  int64 count;
  if (eq == std::string::npos || !ConvertStringToInteger(spec.substr(0, eq), &line_order) ||
      !ConvertStringToInteger(spec.substr(eq + 1), &count) || line_order != order || count < 0)
    KALDI_ERR << "In line " << line_number << ": invalid ngram count line " << line;
  return count;
}

// Reads the header up to and including "\1-grams:": the n-gram count of
// each order, from 1 on. Lines before "\data\" are skipped, unknown lines in
// it ignored with a warning.
std::vector<int64> ReadNgramCounts(ArpaLines *lines) {
  std::vector<int64> counts;
  std::string line;
  bool in_data = false;
  while (lines->Next(&line)) {
    if (!in_data) {
      in_data = (line == "\\data\\");
      continue;
    }
    if (line.empty()) continue;
    if (line.compare(0, 6, "ngram ") == 0) {
      counts.push_back(
          ParseCountLine(line, static_cast<int32>(counts.size()) + 1, lines->number()));
      continue;
    }
    if (line == "\\1-grams:") break;
    KALDI_WARN << "In line " << lines->number() << ": ignoring " << line;
  }
  if (!in_data || counts.empty()) KALDI_ERR << "BuildConstArpaLm: no \\data\\ section with counts";
  return counts;
}

// The n-gram of a line split into fields: log-probability, the n words, and
// the backoff when there is an (n + 2)th field.
Ngram ParseNgram(const std::vector<std::string> &fields, int32 n, int32 line_number) {
  Ngram ngram;
  ngram.words.resize(n);
  for (int32 i = 0; i < n; i++) {
    if (!ConvertStringToInteger(fields[i + 1], &ngram.words[i]) || ngram.words[i] < 0)
      KALDI_ERR << "In line " << line_number << ": invalid word id " << fields[i + 1];
    if (ngram.words[i] == 0)
      KALDI_ERR << "In line " << line_number << ": epsilon symbol 0 is illegal in ARPA LM";
  }
  ngram.logprob = ToNaturalLog(fields[0], line_number);
  ngram.backoff =
      fields.size() == static_cast<size_t>(n) + 2 ? ToNaturalLog(fields[n + 1], line_number) : 0.0f;
  return ngram;
}

// Stores an n-gram below the highest order as a state, and attaches every
// n-gram above the unigrams to the state of its first n - 1 words.
void AddNgram(const Ngram &ngram, int32 order, int32 line_number, ArpaNgrams *ngrams) {
  const std::vector<int32> &words = ngram.words;
  const int32 n = static_cast<int32>(words.size());
  NgramStates &states = ngrams->states;
  if (n == 1) ngrams->max_unigram = std::max(ngrams->max_unigram, words[0]);
  if (n < order) {
    auto inserted = states.emplace(words, NgramState());
    if (!inserted.second)
      KALDI_ERR << "N-gram [ " << SequenceText(words) << " ] appears twice in the arpa file";
    inserted.first->second.logprob = ngram.logprob;
    inserted.first->second.backoff = ngram.backoff;
  }
  if (n > 1) {
    std::vector<int32> parent(words.begin(), words.end() - 1);
    auto it = states.find(parent);
    if (it == states.end())
      KALDI_ERR << "In line " << line_number << ": " << n << "-gram [" << SequenceText(words)
                << "] does not have a parent model " << n << "-gram.";
    if (n == order)
      it->second.leaf_children[words.back()] = ngram.logprob;
    else
      it->second.state_children[words.back()] = &states.find(words)->first;
  }
}

// Reads the n-grams of order n, up to and including the next section's
// header (or "\end\" after the highest order), of which there may be at most
// `count`.
void ReadNgramSection(int32 n, int32 order, int64 count, ArpaLines *lines, ArpaNgrams *ngrams) {
  int64 seen = 0;
  std::string next_header = n < order ? "\\" + std::to_string(n + 1) + "-grams:" : "\\end\\";
  std::string line;
  while (lines->Next(&line)) {
    if (line.empty()) continue;
    if (line == next_header) return;
    std::vector<std::string> fields;
    SplitStringToVector(line, " \t", true, &fields);
    if (fields.size() != static_cast<size_t>(n) + 1 &&
        (n == order || fields.size() != static_cast<size_t>(n) + 2))
      KALDI_ERR << "In line " << lines->number() << ": expected " << n << "-gram, got " << line;
    if (++seen > count)
      KALDI_ERR << "In line " << lines->number() << ": more " << n << "-grams than the header says";
    AddNgram(ParseNgram(fields, n, lines->number()), order, lines->number(), ngrams);
  }
  KALDI_ERR << "BuildConstArpaLm: missing " << next_header;
}

void CheckSymbolsHaveUnigrams(const ArpaParseOptions &options, int32 num_words) {
  if (options.bos_symbol >= num_words || options.eos_symbol >= num_words ||
      options.unk_symbol >= num_words)
    KALDI_ERR << "BuildConstArpaLm: bos, eos or unk symbol has no unigram";
}

// States that need storage are unigrams, and higher orders with a backoff
// or children; the others become leaves of their parent. Each stored state
// takes its log-probability, backoff and child count, then two entries per
// child. Sets `total` to the size of the flat array.
StateOffsets AssignStateOffsets(const NgramStates &states, int64 *total) {
  auto needs_state = [](const std::vector<int32> &words, const NgramState &s) {
    return words.size() == 1 || s.backoff != 0.0f || !s.leaf_children.empty() ||
           !s.state_children.empty();
  };
  StateOffsets offsets;
  *total = 0;
  for (const auto &kv : states) {
    if (!needs_state(kv.first, kv.second)) continue;
    offsets[&kv.first] = *total;
    *total += 3 + 2 * static_cast<int64>(kv.second.leaf_children.size() +
                                         kv.second.state_children.size());
  }
  return offsets;
}

// The children of the state at `offset`, by word: a leaf's log-probability
// bits with the lowest bit cleared, or a stored child's distance (2 * d + 1),
// or, when that distance does not fit, -(2 * i + 1) for entry i appended to
// `overflow`, which holds the child's offset plus one.
std::map<int32, int32> ChildEntries(const NgramState &s, int64 offset, const NgramStates &states,
                                    const StateOffsets &offsets, std::vector<int64> *overflow) {
  std::map<int32, int32> children;
  for (const auto &leaf : s.leaf_children) children[leaf.first] = FloatBits(leaf.second) & ~1;
  for (const auto &child : s.state_children) {
    auto child_offset = offsets.find(child.second);
    if (child_offset == offsets.end()) {
      children[child.first] = FloatBits(states.find(*child.second)->second.logprob) & ~1;
      continue;
    }
    int64 distance = child_offset->second - offset;
    if (distance < (int64{1} << 30)) {
      children[child.first] = static_cast<int32>(2 * distance + 1);
    } else {
      children[child.first] = -static_cast<int32>(2 * overflow->size() + 1);
      overflow->push_back(child_offset->second + 1);
    }
  }
  return children;
}

// Lays the stored states out one after the other, with the unigram table
// (each unigram's offset plus one) over `num_words` word ids.
StateLayout LayOutStates(const NgramStates &states, int32 num_words) {
  int64 total;
  const StateOffsets offsets = AssignStateOffsets(states, &total);
  StateLayout layout;
  layout.lm_states.reserve(total);
  layout.unigrams.assign(num_words, 0);
  for (const auto &kv : states) {
    auto self = offsets.find(&kv.first);
    if (self == offsets.end()) continue;
    const int64 offset = self->second;
    const NgramState &s = kv.second;
    if (kv.first.size() == 1) layout.unigrams[kv.first[0]] = offset + 1;
    layout.lm_states.push_back(FloatBits(s.logprob));
    layout.lm_states.push_back(FloatBits(s.backoff));
    layout.lm_states.push_back(
        static_cast<int32>(s.leaf_children.size() + s.state_children.size()));
    for (const auto &child : ChildEntries(s, offset, states, offsets, &layout.overflow)) {
      layout.lm_states.push_back(child.first);
      layout.lm_states.push_back(child.second);
    }
  }
  return layout;
}

}  // namespace

ConstArpaLm BuildConstArpaLmFromArpa(const ArpaParseOptions &options, std::istream &arpa) {
  CheckBosAndEos(options);
  ArpaLines lines(arpa);
  const std::vector<int64> counts = ReadNgramCounts(&lines);
  const int32 order = static_cast<int32>(counts.size());
  ArpaNgrams ngrams;
  for (int32 n = 1; n <= order; n++) ReadNgramSection(n, order, counts[n - 1], &lines, &ngrams);
  const int32 num_words = ngrams.max_unigram + 1;
  CheckSymbolsHaveUnigrams(options, num_words);
  StateLayout layout = LayOutStates(ngrams.states, num_words);
  return ConstArpaLm(options.bos_symbol, options.eos_symbol, options.unk_symbol, order,
                     std::move(layout.lm_states), std::move(layout.unigrams),
                     std::move(layout.overflow));
}

void BuildConstArpaLm(const ArpaParseOptions &options, const std::string &arpa_rxfilename,
                      const std::string &const_arpa_wxfilename) {
  Input ki;
  if (!ki.OpenTextMode(arpa_rxfilename))
    KALDI_ERR << "Error opening input stream " << PrintableRxfilename(arpa_rxfilename);
  ConstArpaLm lm = BuildConstArpaLmFromArpa(options, ki.Stream());
  WriteKaldiObject(lm, const_arpa_wxfilename, true);
}

}  // namespace kaldi
