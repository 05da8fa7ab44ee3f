#ifndef SPEECH_ENGINE_SERVER_SRC_G2P_G2P_SYMBOL_CLUSTERS_H_
#define SPEECH_ENGINE_SERVER_SRC_G2P_G2P_SYMBOL_CLUSTERS_H_

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <fst/symbol-table.h>

// Hash of a sequence of symbol ids, for maps keyed by cluster members.
struct VectorIntHash {
  size_t operator()(const std::vector<int32_t> &ids) const;
};

// Cluster member sequence -> the symbol id standing for it.
using ClusterIdMap = std::unordered_map<std::vector<int32_t>, int32_t, VectorIntHash>;
// Symbol id -> its member symbol ids.
using ClusterMembersMap = std::unordered_map<int32_t, std::vector<int32_t>>;

// Reads the clusters of a grapheme or phoneme table. The text of symbol 1 is
// the tie: every symbol from id 2 up to NumSymbols() - 1 whose text contains
// it is a cluster whose members are the symbols named by the pieces between
// tie characters (empty pieces skipped; a piece that is not a symbol gives
// -1); any other symbol is its own single member. Fills both directions
// (a key already present keeps its first value) and returns the length of
// the longest member sequence, at least 1.
int32_t LoadClusters(const fst::SymbolTable &symbols, ClusterMembersMap *members_by_id,
                     ClusterIdMap *id_by_members);

#endif  // SPEECH_ENGINE_SERVER_SRC_G2P_G2P_SYMBOL_CLUSTERS_H_
