/*
 * Checks cluster decoding and the member hash on small tables whose ids follow from the order of
 * the symbols. The first test covers ordinary, repeated, unknown and empty pieces, the second a
 * tie of two characters, and the third the hash values of short sequences.
 */
#include "g2p_symbol_clusters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// AddSymbol hands out ids from 0 upwards, so the position in the list is the symbol's id and the
// second entry is the tie.
fst::SymbolTable MakeTable(std::initializer_list<const char *> symbols) {
  fst::SymbolTable table;
  for (const char *symbol : symbols) table.AddSymbol(symbol);
  return table;
}

TEST(LoadClustersTest, SplitsClustersAtTheTieAndKeepsFirstOfEachKey) {
  // Ids: 0 <eps>, 1 tie, 2 _, 3 a, 4 b, 5 c, 6..10 clusters.
  const fst::SymbolTable table =
      MakeTable({"<eps>", "|", "_", "a", "b", "c", "a|b", "||b|c|a|", "a|zz", "a||b", "||"});
  ClusterMembersMap members_by_id;
  ClusterIdMap id_by_members;
  EXPECT_EQ(LoadClusters(table, &members_by_id, &id_by_members), 3);

  EXPECT_THAT(members_by_id,
              UnorderedElementsAre(Pair(2, ElementsAre(2)), Pair(3, ElementsAre(3)),
                                   Pair(4, ElementsAre(4)), Pair(5, ElementsAre(5)),
                                   Pair(6, ElementsAre(3, 4)), Pair(7, ElementsAre(4, 5, 3)),
                                   Pair(8, ElementsAre(3, -1)), Pair(9, ElementsAre(3, 4)),
                                   Pair(10, ElementsAre())));
  // "a||b" has the same members as "a|b", which keeps the key.
  EXPECT_EQ(id_by_members.at({3, 4}), 6);
  EXPECT_EQ(id_by_members.at({4, 5, 3}), 7);
  EXPECT_EQ(id_by_members.at({3}), 3);
}

TEST(LoadClustersTest, EveryCharacterOfAMultiCharacterTieSeparates) {
  const fst::SymbolTable table = MakeTable({"<eps>", "+|", "a", "b", "a|b", "a+b"});
  ClusterMembersMap members_by_id;
  ClusterIdMap id_by_members;
  EXPECT_EQ(LoadClusters(table, &members_by_id, &id_by_members), 1);
  // Neither text holds the whole tie "+|", so both stay plain symbols.
  EXPECT_THAT(members_by_id.at(4), ElementsAre(4));
  EXPECT_THAT(members_by_id.at(5), ElementsAre(5));

  const fst::SymbolTable tied = MakeTable({"<eps>", "+|", "a", "b", "a+|b|+a"});
  // Without clearing, emplace would keep the first table's entry {4} for id 4, and the check below
  // would fail.
  members_by_id.clear();
  id_by_members.clear();
  EXPECT_EQ(LoadClusters(tied, &members_by_id, &id_by_members), 3);
  // The text holds "+|", so it is cut at each + and each | into a, b, a, which are ids 2, 3, 2.
  EXPECT_THAT(members_by_id.at(4), ElementsAre(2, 3, 2));
}

TEST(VectorIntHashTest, DistinguishesOrderAndSign) {
  const VectorIntHash hash;
  EXPECT_EQ(hash({}), 0u);
  EXPECT_NE(hash({3, 4}), hash({4, 3}));
  EXPECT_NE(hash({-1}), hash({1}));
  // All 64 bits set plus 0x9e3779b9 wraps to 0x9e3779b8; the shifts of a zero seed add nothing.
  EXPECT_EQ(hash({-1}), size_t{0x9e3779b8});  // -1 sign-extends before adding
}

}  // namespace
