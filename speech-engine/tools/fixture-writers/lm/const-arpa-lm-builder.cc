#include "lm/const-arpa-lm-builder.h"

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

}  // namespace

ConstArpaLm BuildConstArpaLmFromArpa(const ArpaParseOptions &options, std::istream &arpa) {
  if (options.bos_symbol <= 0 || options.eos_symbol <= 0 ||
      options.bos_symbol == options.eos_symbol)
    KALDI_ERR << "BuildConstArpaLm: invalid bos/eos symbols " << options.bos_symbol << ", "
              << options.eos_symbol;
  std::vector<int64> counts;
  std::map<std::vector<int32>, NgramState> states;
  std::string line;
  int32 line_number = 0;
  // Header.
  bool in_data = false;
  while (std::getline(arpa, line)) {
    line_number++;
    Trim(&line);
    if (!in_data) {
      in_data = (line == "\\data\\");
      continue;
    }
    if (line.empty()) continue;
    if (line.compare(0, 6, "ngram ") == 0) {
      std::string spec = line.substr(6);
      size_t eq = spec.find('=');
      int32 order;
      int64 count;
      if (eq == std::string::npos || !ConvertStringToInteger(spec.substr(0, eq), &order) ||
          !ConvertStringToInteger(spec.substr(eq + 1), &count) ||
          order != static_cast<int32>(counts.size()) + 1 || count < 0)
        KALDI_ERR << "In line " << line_number << ": invalid ngram count line " << line;
      counts.push_back(count);
      continue;
    }
    if (line == "\\1-grams:") break;
    KALDI_WARN << "In line " << line_number << ": ignoring " << line;
  }
  int32 order = static_cast<int32>(counts.size());
  if (!in_data || order == 0) KALDI_ERR << "BuildConstArpaLm: no \\data\\ section with counts";
  int32 max_unigram = 0;
  // Sections.
  for (int32 n = 1; n <= order; n++) {
    int64 seen = 0;
    std::string next_header = n < order ? "\\" + std::to_string(n + 1) + "-grams:" : "\\end\\";
    bool ended = false;
    while (std::getline(arpa, line)) {
      line_number++;
      Trim(&line);
      if (line.empty()) continue;
      if (line == next_header) {
        ended = true;
        break;
      }
      std::vector<std::string> fields;
      SplitStringToVector(line, " \t", true, &fields);
      if (fields.size() != static_cast<size_t>(n + 1) &&
          (n == order || fields.size() != static_cast<size_t>(n + 2)))
        KALDI_ERR << "In line " << line_number << ": expected " << n << "-gram, got " << line;
      if (++seen > counts[n - 1])
        KALDI_ERR << "In line " << line_number << ": more " << n << "-grams than the header says";
      std::vector<int32> words(n);
      for (int32 i = 0; i < n; i++) {
        if (!ConvertStringToInteger(fields[i + 1], &words[i]) || words[i] < 0)
          KALDI_ERR << "In line " << line_number << ": invalid word id " << fields[i + 1];
        if (words[i] == 0)
          KALDI_ERR << "In line " << line_number << ": epsilon symbol 0 is illegal in ARPA LM";
      }
      float logprob = ToNaturalLog(fields[0], line_number);
      float backoff = fields.size() == static_cast<size_t>(n + 2)
                          ? ToNaturalLog(fields[n + 1], line_number)
                          : 0.0f;
      if (n == 1) max_unigram = std::max(max_unigram, words[0]);
      if (n < order) {
        auto inserted = states.emplace(words, NgramState());
        if (!inserted.second)
          KALDI_ERR << "N-gram [ " << SequenceText(words) << " ] appears twice in the arpa file";
        inserted.first->second.logprob = logprob;
        inserted.first->second.backoff = backoff;
      }
      if (n > 1) {
        std::vector<int32> parent(words.begin(), words.end() - 1);
        auto it = states.find(parent);
        if (it == states.end())
          KALDI_ERR << "In line " << line_number << ": " << n << "-gram [" << SequenceText(words)
                    << "] does not have a parent model " << n << "-gram.";
        if (n == order)
          it->second.leaf_children[words.back()] = logprob;
        else
          it->second.state_children[words.back()] = &states.find(words)->first;
      }
    }
    if (!ended) KALDI_ERR << "BuildConstArpaLm: missing " << next_header;
  }
  int32 num_words = max_unigram + 1;
  if (options.bos_symbol >= num_words || options.eos_symbol >= num_words ||
      options.unk_symbol >= num_words)
    KALDI_ERR << "BuildConstArpaLm: bos, eos or unk symbol has no unigram";

  // States that need storage: unigrams, and higher orders with a backoff or
  // children. The others become leaves of their parent.
  auto needs_state = [](const std::vector<int32> &words, const NgramState &s) {
    return words.size() == 1 || s.backoff != 0.0f || !s.leaf_children.empty() ||
           !s.state_children.empty();
  };
  std::map<const std::vector<int32> *, int64> index_of;
  int64 total = 0;
  for (const auto &kv : states) {
    if (!needs_state(kv.first, kv.second)) continue;
    index_of[&kv.first] = total;
    total += 3 + 2 * static_cast<int64>(kv.second.leaf_children.size() +
                                        kv.second.state_children.size());
  }
  std::vector<int32> lm_states;
  lm_states.reserve(total);
  std::vector<int64> overflow;
  std::vector<int64> unigrams(num_words, 0);
  for (const auto &kv : states) {
    auto self = index_of.find(&kv.first);
    if (self == index_of.end()) continue;
    int64 my_index = self->second;
    const NgramState &s = kv.second;
    if (kv.first.size() == 1) unigrams[kv.first[0]] = my_index + 1;
    lm_states.push_back(FloatBits(s.logprob));
    lm_states.push_back(FloatBits(s.backoff));
    lm_states.push_back(static_cast<int32>(s.leaf_children.size() + s.state_children.size()));
    std::map<int32, int32> children;
    for (const auto &leaf : s.leaf_children) children[leaf.first] = FloatBits(leaf.second) & ~1;
    for (const auto &child : s.state_children) {
      auto child_index = index_of.find(child.second);
      if (child_index == index_of.end()) {
        children[child.first] = FloatBits(states.find(*child.second)->second.logprob) & ~1;
        continue;
      }
      int64 offset = child_index->second - my_index;
      if (offset < (int64{1} << 30)) {
        children[child.first] = static_cast<int32>(2 * offset + 1);
      } else {
        children[child.first] = -static_cast<int32>(2 * overflow.size() + 1);
        overflow.push_back(child_index->second + 1);
      }
    }
    for (const auto &child : children) {
      lm_states.push_back(child.first);
      lm_states.push_back(child.second);
    }
  }
  return ConstArpaLm(options.bos_symbol, options.eos_symbol, options.unk_symbol, order,
                     std::move(lm_states), std::move(unigrams), std::move(overflow));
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
