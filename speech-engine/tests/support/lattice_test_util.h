// Helpers for tests of rescoring and n-best: hand-made lattices, their paths,
// and a small trigram model with an independent scorer of its ARPA text.
#ifndef SPEECH_ENGINE_TESTS_SUPPORT_LATTICE_TEST_UTIL_H_
#define SPEECH_ENGINE_TESTS_SUPPORT_LATTICE_TEST_UTIL_H_

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lat/kaldi-lattice.h"
#include "lm/const-arpa-lm-builder.h"
#include "lm/const-arpa-lm.h"

namespace speech_engine {
namespace testing {

// Word ids of the test model: hello 1, world 2, big 3 (no unigram, so the
// model cannot score it), <s> 4, </s> 5, #nonterm:hint 6; hint words from 7.
constexpr kaldi::int32 kHello = 1, kWorld = 2, kBig = 3, kBos = 4, kEos = 5, kHintLabel = 6,
                       kFirstHintWordId = 7;
constexpr float kHintCost = 6.9F;

inline const char *TestArpa() {
  return "\\data\\\nngram 1=5\nngram 2=6\nngram 3=3\n\n"
         "\\1-grams:\n-1.2 1 -0.4\n-1.1 2 -0.3\n-99 4 -0.6\n-0.9 5\n-1.4 6 -0.2\n\n"
         "\\2-grams:\n-0.5 4 1 -0.25\n-0.7 1 2 -0.1\n-0.6 1 6 -0.15\n-0.8 6 2\n-0.4 2 5\n"
         "-0.9 4 6 -0.05\n\n"
         "\\3-grams:\n-0.2 4 1 2\n-0.3 1 2 5\n-0.35 4 6 2\n\\end\\\n";
}

inline kaldi::ConstArpaLm TestLm() {
  kaldi::ArpaParseOptions options;
  options.bos_symbol = kBos;
  options.eos_symbol = kEos;
  std::istringstream arpa(TestArpa());
  return kaldi::BuildConstArpaLmFromArpa(options, arpa);
}

// Backoff n-gram scoring straight from ARPA text with integer words: the
// cost (negated natural log) of a whole sentence, <s> and </s> added.
class ArpaScorer {
 public:
  explicit ArpaScorer(const std::string &arpa) {
    std::istringstream in(arpa);
    std::string line;
    int section = 0;
    while (std::getline(in, line)) {
      if (line.size() > 1 && line[0] == '\\' && std::isdigit(static_cast<unsigned char>(line[1]))) {
        section = line[1] - '0';
        order_ = std::max(order_, section);
        continue;
      }
      if (section == 0 || line.empty() || line[0] == '\\') continue;
      std::istringstream fields(line);
      double logprob;
      fields >> logprob;
      std::vector<int> words(section);
      for (int &w : words) fields >> w;
      double backoff = 0;
      fields >> backoff;
      ngrams_[words] = {logprob, backoff};
    }
  }

  // ln p(w | history), backing off; -inf when w has no unigram.
  double LogProb(int word, std::vector<int> history) const {
    while (history.size() >= static_cast<size_t>(order_)) history.erase(history.begin());
    std::vector<int> ngram = history;
    ngram.push_back(word);
    auto found = ngrams_.find(ngram);
    if (found != ngrams_.end()) return found->second.first * std::log(10.0);
    if (history.empty()) return -std::numeric_limits<double>::infinity();
    auto state = ngrams_.find(history);
    double backoff = state == ngrams_.end() ? 0 : state->second.second * std::log(10.0);
    history.erase(history.begin());
    return backoff + LogProb(word, history);
  }

  // The history carried from word to word is, like the recognizer's
  // on-demand model state, the longest suffix of at most order - 1 words
  // that some longer n-gram extends (so a childless history's backoff is
  // not applied).
  double SentenceCost(const std::vector<int> &words, int bos, int eos) const {
    std::vector<int> history{bos};
    double cost = 0;
    for (int w : words) {
      cost -= LogProb(w, history);
      history.push_back(w);
      while (history.size() >= static_cast<size_t>(order_)) history.erase(history.begin());
      while (!history.empty() && !HasChildren(history)) history.erase(history.begin());
    }
    return cost - LogProb(eos, history);
  }

 private:
  bool HasChildren(const std::vector<int> &history) const {
    for (const auto &entry : ngrams_)
      if (entry.first.size() == history.size() + 1 &&
          std::equal(history.begin(), history.end(), entry.first.begin()))
        return true;
    return false;
  }

  int order_ = 0;
  std::map<std::vector<int>, std::pair<double, double> > ngrams_;
};

// One arc of a hand-made path: transition id, word (0 for none), costs.
struct PathArc {
  int tid, word;
  float graph, acoustic;
};

// A lattice whose paths share only the start state; each ends in a final
// state of weight One.
inline kaldi::Lattice LatticeOfPaths(const std::vector<std::vector<PathArc> > &paths) {
  kaldi::Lattice lat;
  lat.SetStart(lat.AddState());
  for (const std::vector<PathArc> &path : paths) {
    int s = lat.Start();
    for (const PathArc &a : path) {
      int t = lat.AddState();
      lat.AddArc(s, kaldi::LatticeArc(a.tid, a.word, kaldi::LatticeWeight(a.graph, a.acoustic), t));
      s = t;
    }
    lat.SetFinal(s, kaldi::LatticeWeight::One());
  }
  return lat;
}

struct PathInfo {
  std::vector<int> tids;
  kaldi::LatticeWeight weight;
};

// Every path of an acyclic lattice: its words -> its transition ids and
// total weight (the last path found wins when a sequence repeats).
inline std::map<std::vector<int>, PathInfo> PathsByWords(const kaldi::Lattice &lat) {
  std::map<std::vector<int>, PathInfo> ans;
  if (lat.Start() == fst::kNoStateId) return ans;
  std::vector<int> words, tids;
  std::function<void(int, kaldi::LatticeWeight)> visit = [&](int s, kaldi::LatticeWeight w) {
    if (lat.Final(s) != kaldi::LatticeWeight::Zero())
      ans[words] = {tids, fst::Times(w, lat.Final(s))};
    for (fst::ArcIterator<kaldi::Lattice> aiter(lat, s); !aiter.Done(); aiter.Next()) {
      const kaldi::LatticeArc &arc = aiter.Value();
      if (arc.olabel) words.push_back(arc.olabel);
      if (arc.ilabel) tids.push_back(arc.ilabel);
      visit(arc.nextstate, fst::Times(w, arc.weight));
      if (arc.olabel) words.pop_back();
      if (arc.ilabel) tids.pop_back();
    }
  };
  visit(lat.Start(), kaldi::LatticeWeight::One());
  return ans;
}

// Every state, final weight and arc of a lattice in order, floats as their
// bits (so that zeros of different signs differ): equal texts mean equal
// lattices, numbering included.
inline std::string BitText(float value) {
  std::ostringstream text;
  text << std::hexfloat << value;
  return text.str();
}
inline std::string BitText(const kaldi::LatticeWeight &w) {
  return BitText(w.Value1()) + "," + BitText(w.Value2());
}
inline std::string BitText(const kaldi::CompactLatticeWeight &w) {
  std::string text = BitText(w.Weight());
  for (kaldi::int32 label : w.String()) text += "_" + std::to_string(label);
  return text;
}
template <class Arc, class State>
std::string BitText(const fst::VectorFst<Arc, State> &fst) {
  std::ostringstream text;
  text << "start " << fst.Start() << "\n";
  for (typename Arc::StateId s = 0; s < fst.NumStates(); s++) {
    text << s << " final " << BitText(fst.Final(s)) << "\n";
    for (fst::ArcIterator<fst::VectorFst<Arc, State> > aiter(fst, s); !aiter.Done(); aiter.Next())
      text << s << " " << aiter.Value().nextstate << " " << aiter.Value().ilabel << " "
           << aiter.Value().olabel << " " << BitText(aiter.Value().weight) << "\n";
  }
  return text.str();
}

// A random compact lattice of up to 7 states, cyclic unless acyclic is set,
// perhaps without a start and with states it cannot reach; with epsilon
// arcs, empty strings and strings holding 0, final strings, and costs that
// are zeros of either sign, fractions or now and then infinite.
inline kaldi::CompactLattice RandomCompactLattice(std::mt19937 *random, bool acyclic) {
  auto uniform = [random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(*random);
  };
  auto cost = [&]() {
    switch (uniform(0, 9)) {
      case 0: return 0.0F;
      case 1: return -0.0F;
      case 2: return uniform(0, 5) == 0 ? std::numeric_limits<float>::infinity() : 1.0F;
      default: return std::uniform_real_distribution<float>(-9.0F, 9.0F)(*random);
    }
  };
  auto weight = [&](int max_length) {
    std::vector<kaldi::int32> labels(static_cast<size_t>(uniform(0, max_length)));
    for (kaldi::int32 &label : labels) label = uniform(0, 4);
    return kaldi::CompactLatticeWeight(kaldi::LatticeWeight(cost(), cost()), labels);
  };
  kaldi::CompactLattice compact;
  const int num_states = uniform(0, 7);
  for (int s = 0; s < num_states; s++) compact.AddState();
  if (num_states > 0 && uniform(0, 9) > 0) compact.SetStart(uniform(0, num_states - 1));
  for (int s = 0; s < num_states; s++) {
    if (uniform(0, 2) == 0) compact.SetFinal(s, weight(2));
    if (acyclic && s + 1 == num_states) continue;
    for (int k = uniform(0, 2); k > 0; k--) {
      const int label = uniform(0, 3) == 0 ? 0 : uniform(1, 3);
      const int next = acyclic ? uniform(s + 1, num_states - 1) : uniform(0, num_states - 1);
      compact.AddArc(s, kaldi::CompactLatticeArc(label, label, weight(3), next));
    }
  }
  return compact;
}

inline int NumPaths(const kaldi::Lattice &lat) {
  int n = 0;
  std::function<void(int)> visit = [&](int s) {
    if (lat.Final(s) != kaldi::LatticeWeight::Zero()) n++;
    for (fst::ArcIterator<kaldi::Lattice> aiter(lat, s); !aiter.Done(); aiter.Next())
      visit(aiter.Value().nextstate);
  };
  if (lat.Start() != fst::kNoStateId) visit(lat.Start());
  return n;
}

}  // namespace testing
}  // namespace speech_engine

#endif  // SPEECH_ENGINE_TESTS_SUPPORT_LATTICE_TEST_UTIL_H_
