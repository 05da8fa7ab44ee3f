/*
 * Checks the reply builder from single transcripts up to the bytes sent on a connection. The first
 * tests call the text, identifier and cost helpers directly with tables of cases. The
 * AlternativesReplyTest fixture then builds small lattices from word paths, passes them through
 * rescoring and serialization, and parses what a fake connection recorded. Expected language model
 * costs come from a separate ArpaScorer, so the rescorer is not checked against itself.
 */
#include "alternatives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "lattice_test_util.h"

namespace speech_engine {
namespace {

using testing::kFirstHintWordId;
using testing::kHello;
using testing::kWorld;

// AlternativesSources keeps a reference to the suffix, so it has to be an object that outlives the
// sources, not a temporary.
const std::string kSpellSuffix = "(spell)";

TEST(LatticeToTranscriptTest, JoinsWordsAndSpelledTokens) {
  fst::SymbolTable words;
  const char *texts[] = {"<eps>", "a(spell)", "b(spell)", "c",       "hello",   "a",
                         "b",     "I",        "am",       "(spell)", "\xC3\xA9"};
  for (int id = 0; id < 11; id++) words.AddSymbol(texts[id], id);
  // Id 11 is below the first hint id but not in the word list.
  const kaldi::int32 first_hint = 12;
  const std::vector<std::string> hints = {"dart", "kit(spell)"};
  kaldi::ConstArpaLm lm = testing::TestLm();
  Rescorer rescorer(lm, first_hint, testing::kHintLabel, testing::kHintCost);
  // The rescorer is here just to fill the two references; building a transcript does not use it.
  AlternativesSources sources{rescorer, rescorer, words, first_hint, hints, kSpellSuffix};
  struct Case {
    std::vector<kaldi::int32> olabels;
    std::string transcript;
  };
  // Each case is also given the ilabels 99 and 98, which must leave no trace in the text. In {4,
  // 1, 2}, "hello" is not spelled, so a space follows it, while "a" and "b" are both spelled and
  // join to "ab".
  const Case cases[] = {
      {{1, 2, 3}, "abc"},
      {{4, 1, 2}, "hello ab"},
      {{1, 4}, "a hello"},
      {{5, 6}, "ab"},  // one-byte words are spelled
      {{7, 8}, "I am"},
      {{1, 9, 2}, "ab"},        // the bare suffix is spelled and empty
      {{5, 10}, "a \xC3\xA9"},  // two bytes without the suffix: not spelled
      {{4, 11, 4}, "hello  hello"},
      {{11, 4}, " hello"},
      {{12, 13}, "dart kit"},  // hint words by position
      {{1, 13}, "akit"},
      {{4, 14}, "hello "},  // beyond the hint list: an empty token
      {{}, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LatticeToTranscript(sources, {99, 98}, c.olabels), c.transcript)
        << ::testing::PrintToString(c.olabels);
}

TEST(RandomTranscriptIdTest, VersionFourTextFormDistinctEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; i++) {
    std::string id = RandomTranscriptId();
    ASSERT_EQ(id.size(), 36u);
    for (size_t k = 0; k < id.size(); k++) {
      if (k == 8 || k == 13 || k == 18 || k == 23)
        EXPECT_EQ(id[k], '-') << id;
      else
        EXPECT_NE(std::string("0123456789abcdef").find(id[k]), std::string::npos) << id;
    }
    // In the text form, position 14 holds the version digit, and position 19 holds the variant,
    // whose top two bits are 10 and so give 8, 9, a or b.
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  // The set drops duplicates, so a repeated identifier would make it smaller than 64.
  EXPECT_EQ(seen.size(), 64u);
}

// Zero costs, of either sign, are left out of the wire form; any other
// value, NaN included, is written as it is.
TEST(CostOnTheWireTest, NegativeZeroIsWrittenAsZero) {
  struct Case {
    double cost;
    size_t bytes;  // of an alternative holding it in its three costs
  };
  // A double that is written takes one tag byte and eight value bytes, so three of them take 27; a
  // zero that is left out takes none.
  const Case cases[] = {{-0.0, 0}, {0.0, 0}, {-1.5, 27}, {1e-300, 27}, {std::nan(""), 27}};
  for (const Case &c : cases) {
    Alternative alternative;
    alternative.set_cost(CostOnTheWire(c.cost));
    alternative.set_acoustic_cost(CostOnTheWire(c.cost));
    alternative.set_language_model_cost(CostOnTheWire(c.cost));
    EXPECT_EQ(alternative.ByteSizeLong(), c.bytes) << c.cost;
    // The sign has to survive for -1.5 but not for -0.0, where the second condition makes the
    // expected sign bit false.
    EXPECT_EQ(std::signbit(alternative.cost()), std::signbit(c.cost) && c.cost != 0.0) << c.cost;
  }
}

// Records each binary message in order and ignores Close, so a test can count and parse what was
// sent.
class FakeConnection : public http_server::WebSocketConnection {
 public:
  void SendBinary(std::string message) override { sent.push_back(std::move(message)); }
  void Close(std::uint16_t, std::string) override {}
  std::vector<std::string> sent;
};

// Members are initialized in the order they are declared, and later ones refer to earlier ones:
// rescorer to lm, and sources to rescorer, words and hints. Keep that order when adding a member.
class AlternativesReplyTest : public ::testing::Test {
 protected:
  AlternativesReplyTest() {
    const char *texts[] = {"<eps>", "hello", "world", "big", "<s>", "</s>", "#nonterm:hint"};
    // The loop indexes texts by word id, so the array needs at least kFirstHintWordId entries. The
    // next id, kFirstHintWordId itself, stands for "dart".
    for (int id = 0; id < kFirstHintWordId; id++) words.AddSymbol(texts[id], id);
  }
  kaldi::ConstArpaLm lm = testing::TestLm();
  Rescorer rescorer{lm, kFirstHintWordId, testing::kHintLabel, testing::kHintCost};
  fst::SymbolTable words;
  std::vector<std::string> hints{"dart"};
  // The same model decodes and rescores, so each path keeps its total.
  AlternativesSources sources{rescorer, rescorer, words, kFirstHintWordId, hints, kSpellSuffix};
  testing::ArpaScorer scorer{testing::TestArpa()};
};

// Sentence i costs 3 + i per word, so the totals are 2 * 3 = 6, 2 * 4 = 8, 5 and 6. "world"
// therefore comes first and "hello dart" last, while "hello world" and "hello" tie.
TEST_F(AlternativesReplyTest, OneAlternativePerPathWithItsCostSplit) {
  const std::vector<std::vector<int> > sentences = {
      {kHello, kWorld}, {kHello, kFirstHintWordId}, {kWorld}, {kHello}};
  std::vector<std::vector<testing::PathArc> > paths;
  for (size_t i = 0; i < sentences.size(); i++) {
    std::vector<testing::PathArc> path;
    for (int w : sentences[i]) path.push_back({w, w, 1.0F, 2.0F + i});
    paths.push_back(path);
  }
  FakeConnection connection;
  SendAlternatives(sources, testing::LatticeOfPaths(paths), connection);
  ASSERT_EQ(connection.sent.size(), 1u);
  AlternativesResponse response;
  ASSERT_TRUE(response.ParseFromString(connection.sent[0]));
  ASSERT_EQ(response.alternatives_size(), 4);

  std::set<std::string> ids;
  double previous_cost = -1e9;
  for (const Alternative &alternative : response.alternatives()) {
    ids.insert(alternative.transcript_id());
    // Allows equal neighbours because two of the sentences have the same total.
    EXPECT_GE(alternative.cost(), previous_cost);
    previous_cost = alternative.cost();
    EXPECT_NEAR(alternative.language_model_cost() + alternative.acoustic_cost(), alternative.cost(),
                1e-9);
    // Finds the sentence by its transcript, since the order of tied paths is not fixed. The
    // entries of texts have to stay in step with sentences.
    size_t i = 0;
    const std::string texts[] = {"hello world", "hello dart", "world", "hello"};
    while (i < 4 && texts[i] != alternative.transcript()) i++;
    ASSERT_LT(i, 4u) << alternative.transcript();
    std::vector<int> scored_as = sentences[i];
    double hint_cost = 0;
    // The language model has no entry for a single hint word: each is scored as kHintLabel with
    // kHintCost added on top.
    for (int &w : scored_as)
      if (w >= kFirstHintWordId) {
        w = testing::kHintLabel;
        hint_cost += testing::kHintCost;
      }
    double lm_cost = scorer.SentenceCost(scored_as, testing::kBos, testing::kEos) + hint_cost;
    double own_cost = sentences[i].size() * (1.0 + 2.0 + i);
    // Taking a model out and putting the same one back leaves the total as built, while the split
    // still shows that model's full share.
    EXPECT_NEAR(alternative.cost(), own_cost, 1e-4);
    EXPECT_NEAR(alternative.language_model_cost(), lm_cost, 1e-4);
  }
  EXPECT_EQ(ids.size(), 4u);
}

TEST_F(AlternativesReplyTest, NothingToReportGivesAnEmptyReply) {
  EXPECT_EQ(AlternativesReply(sources, std::nullopt), "");
  // A lattice without states, unlike nullopt, does go through the rescorer.
  EXPECT_EQ(AlternativesReply(sources, kaldi::Lattice()), "");
  // Only an unscorable word: rescoring leaves an empty lattice.
  EXPECT_EQ(AlternativesReply(sources, testing::LatticeOfPaths({{{1, testing::kBig, 1, 1}}})), "");
  // An epsilon cycle that determinization cannot settle once the decoding
  // model is taken out.
  kaldi::Lattice looping = testing::LatticeOfPaths({{{1, kHello, 1, 1}}});
  int s = looping.AddState();
  // Leaves state 0 and comes back without a label, adding a graph cost of 1 on each round.
  looping.AddArc(0, kaldi::LatticeArc(0, 0, kaldi::LatticeWeight(1, 0), s));
  looping.AddArc(s, kaldi::LatticeArc(0, 0, kaldi::LatticeWeight::One(), 0));
  FakeConnection connection;
  SendAlternatives(sources, looping, connection);
  // One message of zero bytes is expected, not an absence of messages.
  EXPECT_EQ(connection.sent, std::vector<std::string>{""});
}

}  // namespace
}  // namespace speech_engine
