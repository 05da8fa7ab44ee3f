/*
 * Checks the path from UTF-8 text through symbol ids to the acceptor, including text that ends
 * early or is malformed, characters without a symbol, cluster arcs and the empty word. ArcsOf
 * flattens an acceptor into tuples so that a test can compare its whole arc list at once.
 */
#include "g2p_word_acceptor.h"

#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utf8.h>

namespace {

using ::testing::ElementsAre;

TEST(TokenizeTest, SplitsCodePointsAndStopsAtNul) {
  EXPECT_THAT(tokenize_utf8_string("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"),
              ElementsAre("a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"));
  // The explicit length keeps the NUL inside the string; built from the literal alone it would
  // already end after "ab".
  EXPECT_THAT(tokenize_utf8_string(std::string("ab\0cd", 5)), ElementsAre("a", "b"));
  EXPECT_THAT(tokenize_utf8_string(""), ElementsAre());
}

TEST(TokenizeTest, InvalidUtf8Throws) {
  // 0xc3 opens a two-byte character whose second byte is absent, while 0xff cannot open a
  // character at all.
  EXPECT_THROW(tokenize_utf8_string("a\xc3"), utf8::not_enough_room);
  EXPECT_THROW(tokenize_utf8_string("a\xff"), utf8::invalid_utf8);
}

TEST(TokenizeTest, DropsCharactersThatAreNotSymbols) {
  fst::SymbolTable symbols;
  for (const char *text : {"<eps>", "|", "_", "a", "b", "\xc3\xa9"}) {
    symbols.AddSymbol(text);
  }
  EXPECT_THAT(tokenize2ints("axb\xc3\xa9x", symbols), ElementsAre(3, 4, 5));
  EXPECT_THAT(tokenize2ints("xyz", symbols), ElementsAre());
}

using ArcTuple = std::tuple<int, int, int, int, float>;  // from, in, out, to, w

std::vector<ArcTuple> ArcsOf(const fst::VectorFst<fst::StdArc> &acceptor) {
  std::vector<ArcTuple> arcs;
  for (int s = 0; s < acceptor.NumStates(); ++s) {
    for (fst::ArcIterator<fst::VectorFst<fst::StdArc>> it(acceptor, s); !it.Done(); it.Next()) {
      const fst::StdArc &arc = it.Value();
      arcs.emplace_back(s, arc.ilabel, arc.olabel, arc.nextstate, arc.weight.Value());
    }
  }
  return arcs;
}

TEST(Entry2FSATest, AddsAnArcForEveryKnownClusterRun) {
  // a=3 b=4 c=5; clusters a b -> 10, b c a -> 11, c c -> 12 (never seen).
  const ClusterIdMap clusters = {{{3}, 3},     {{4}, 4},        {{5}, 5},
                                 {{3, 4}, 10}, {{4, 5, 3}, 11}, {{5, 5}, 12}};
  fst::VectorFst<fst::StdArc> acceptor;
  Entry2FSA({3, 4, 5, 3}, &acceptor, 3, clusters);
  EXPECT_EQ(acceptor.NumStates(), 5);
  EXPECT_EQ(acceptor.Start(), 0);
  EXPECT_EQ(acceptor.Final(4), fst::StdArc::Weight::One());
  EXPECT_EQ(acceptor.Final(3), fst::StdArc::Weight::Zero());
  EXPECT_THAT(ArcsOf(acceptor), ElementsAre(ArcTuple(0, 3, 3, 1, 0), ArcTuple(0, 10, 10, 2, 0),
                                            ArcTuple(1, 4, 4, 2, 0), ArcTuple(1, 11, 11, 4, 0),
                                            ArcTuple(2, 5, 5, 3, 0), ArcTuple(3, 3, 3, 4, 0)));

  // With clusters of at most one member only the linear arcs are built.
  Entry2FSA({3, 4}, &acceptor, 1, clusters);
  // The key {3, 4} exists, but a limit of 1 keeps the length loop from running. The five states of
  // the previous word are gone because Entry2FSA deletes them first.
  EXPECT_THAT(ArcsOf(acceptor), ElementsAre(ArcTuple(0, 3, 3, 1, 0), ArcTuple(1, 4, 4, 2, 0)));
}

TEST(Entry2FSATest, EmptyWordIsOneStartAndFinalState) {
  fst::VectorFst<fst::StdArc> acceptor;
  // With no ids the state loop adds state 0 alone, which is then both start and final.
  Entry2FSA({}, &acceptor, 2, {});
  EXPECT_EQ(acceptor.NumStates(), 1);
  EXPECT_EQ(acceptor.Start(), 0);
  EXPECT_EQ(acceptor.Final(0), fst::StdArc::Weight::One());
  EXPECT_TRUE(ArcsOf(acceptor).empty());
}

}  // namespace
