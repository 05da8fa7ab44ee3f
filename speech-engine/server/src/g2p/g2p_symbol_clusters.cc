/*
 * Decodes the clusters of a symbol table into two maps, from id to members and from members back
 * to id, and hashes the member sequences that key the second map. A symbol's text decides whether
 * it is split at the tie or stands for itself. The returned longest length bounds the runs that
 * Entry2FSA has to look up.
 */
#include "g2p_symbol_clusters.h"

#include <algorithm>
#include <string>

size_t VectorIntHash::operator()(const std::vector<int32_t> &ids) const {
  uint64_t seed = 0;
  for (int32_t id : ids) {
    const uint64_t value = static_cast<uint64_t>(static_cast<int64_t>(id));
    seed ^= value + 0x9e3779b9ULL + (seed << 6) + (seed >> 2);
  }
  return static_cast<size_t>(seed);
}

namespace {

// Pieces of `text` between any of the characters of `separators`, empty
// pieces left out.
std::vector<std::string> SplitAtAnyOf(const std::string &text, const std::string &separators) {
  std::vector<std::string> pieces;
  std::string::size_type begin = 0;
  while (begin <= text.size()) {
    std::string::size_type end = text.find_first_of(separators, begin);
    if (end == std::string::npos) end = text.size();
    if (end > begin) pieces.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return pieces;
}

}  // namespace

int32_t LoadClusters(const fst::SymbolTable &symbols, ClusterMembersMap *members_by_id,
                     ClusterIdMap *id_by_members) {
  const std::string tie = symbols.Find(1);
  int32_t longest = 1;
  for (int64_t id = 2; id < static_cast<int64_t>(symbols.NumSymbols()); ++id) {
    const std::string text = symbols.Find(id);
    std::vector<int32_t> members;
    if (text.find(tie) != std::string::npos) {
      for (const std::string &piece : SplitAtAnyOf(text, tie)) {
        // An unknown piece stays in the key as -1. An input cluster holding it can never match,
        // since tokenize2ints drops unknown characters, and CheckOutputClusters rejects a model
        // whose output clusters hold it.
        members.push_back(static_cast<int32_t>(symbols.Find(piece)));
      }
      longest = std::max(longest, static_cast<int32_t>(members.size()));
    } else {
      members.push_back(static_cast<int32_t>(id));
    }
    members_by_id->emplace(static_cast<int32_t>(id), members);
    id_by_members->emplace(members, static_cast<int32_t>(id));
  }
  return longest;
}
