/*
 * Turns a word into an FST that offers its characters both as single graphemes and as known
 * clusters. The text is cut into UTF-8 characters, these are mapped to symbol ids, and Entry2FSA
 * lays the ids out as a chain with extra arcs that bypass the runs forming a cluster.
 */
#include "g2p_word_acceptor.h"

#include <utf8.h>

std::vector<std::string> tokenize_utf8_string(const std::string &word) {
  const std::string text = word.substr(0, word.find('\0'));
  std::vector<std::string> characters;
  auto position = text.begin();
  while (position != text.end()) {
    const auto begin = position;
    utf8::next(position, text.end());
    characters.emplace_back(begin, position);
  }
  return characters;
}

std::vector<int32_t> tokenize2ints(const std::string &word, const fst::SymbolTable &symbols) {
  std::vector<int32_t> ids;
  for (const std::string &character : tokenize_utf8_string(word)) {
    const int64_t id = symbols.Find(character);
    if (id != fst::kNoSymbol) ids.push_back(static_cast<int32_t>(id));
  }
  return ids;
}

void Entry2FSA(const std::vector<int32_t> &ids, fst::VectorFst<fst::StdArc> *acceptor,
               int32_t max_cluster, const ClusterIdMap &cluster_ids) {
  using fst::StdArc;
  const int n = static_cast<int>(ids.size());
  acceptor->DeleteStates();
  for (int state = 0; state <= n; ++state) acceptor->AddState();
  acceptor->SetStart(0);
  acceptor->SetFinal(n, StdArc::Weight::One());
  for (int i = 0; i < n; ++i) {
    acceptor->AddArc(i, StdArc(ids[i], ids[i], StdArc::Weight::One(), i + 1));
    // Runs start at length 2 because the arc above already covers length 1. With ids {3, 4, 5, 3}
    // and {4, 5, 3} mapped to 11, i = 1 and length = 3 add an arc 11 from state 1 to state 4.
    for (int length = 2; length <= max_cluster && i + length <= n; ++length) {
      const std::vector<int32_t> run(ids.begin() + i, ids.begin() + i + length);
      const auto cluster = cluster_ids.find(run);
      if (cluster != cluster_ids.end()) {
        acceptor->AddArc(
            i, StdArc(cluster->second, cluster->second, StdArc::Weight::One(), i + length));
      }
    }
  }
}
