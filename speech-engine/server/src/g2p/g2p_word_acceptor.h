#ifndef SPEECH_ENGINE_SERVER_SRC_G2P_G2P_WORD_ACCEPTOR_H_
#define SPEECH_ENGINE_SERVER_SRC_G2P_G2P_WORD_ACCEPTOR_H_

#include <cstdint>
#include <string>
#include <vector>

#include <fst/symbol-table.h>
#include <fst/vector-fst.h>

#include "g2p_symbol_clusters.h"

// The UTF-8 characters of `word` up to its first NUL byte, one string each.
// Throws the UTF-8 library's exceptions on invalid UTF-8.
std::vector<std::string> tokenize_utf8_string(const std::string &word);

// The grapheme ids of the characters of `word`; characters that are not in
// `symbols` are dropped.
std::vector<int32_t> tokenize2ints(const std::string &word, const fst::SymbolTable &symbols);

// Fills `acceptor` with the linear acceptor of `ids` (states 0..n, state n
// final) plus, for every run of 2 to `max_cluster` ids that is a key of
// `cluster_ids`, an arc over the run labelled with the cluster's id.
void Entry2FSA(const std::vector<int32_t> &ids, fst::VectorFst<fst::StdArc> *acceptor,
               int32_t max_cluster, const ClusterIdMap &cluster_ids);

#endif  // SPEECH_ENGINE_SERVER_SRC_G2P_G2P_WORD_ACCEPTOR_H_
