/*
 * Tests the building of hint graphs with a toy model, comparing each compilation step with a
 * reference text, and then with an exported model of real shape. The fixture loads the converter,
 * transition model and context tree once for the suite, and the creators made in the tests hold
 * references to them. The tests go from the string functions through L and G, the compiled graph
 * and the warnings about left-out words to decoding through a grammar FST. FSTs are compared as
 * text, with a tolerance for the numbers.
 */
#include "compile_graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "base/kaldi-error-test-util.h"
#include "base/kaldi-error.h"
#include "compilation_steps.h"
#include "context_ilabels_text.h"
#include "decoder-ext/decoder/decoder-test-util.h"
#include "decoder-ext/decoder/lattice-faster-online-decoder.h"
#include "fstext/fst-test-utils.h"
#include "fstext/grammar-fst-prepare.h"
#include "fstext/grammar-fst.h"
#include "io.h"
#include "stderr_capture.h"

namespace speech_engine {
namespace {

using kaldi::ErrorOf;

using fst::FstToText;
using fst::StdArc;
using fst::VectorFst;
using kaldi::int32;
using testing::HasSubstr;

// The path ends in a slash because file names are appended to it directly.
const std::string kToyDir = ORVANE_SOURCE_DIR "/speech-engine/tests/hint-graph/";
const std::string kG2pModel = ORVANE_SOURCE_DIR "/speech-engine/tests/g2p/model.fst";
// The toy model: phones SIL=1 a_B=2 b_E=3 c_S=4, #0-#2 = 5-7, offset 8.
const std::vector<int32> kDisambig{5, 6, 7};
// Nonterminal ids are counted from here, so the first user-defined one, the hint nonterminal, is 8
// + fst::kNontermUserDefined = 12.
const int32 kOffset = 8;
// The word at position i of a list gets the label 10 + i, clear of the labels 7 and 8 that frame
// the words in the grammar.
const int32 kFirstHintWordId = 10;
// Every word arc of G carries this cost; the expected texts show it as 6.9000001, the nearest
// float printed in decimal.
const float kHintCost = 6.9f;

// Compares the text form of an FST with `expected`: the same states, labels
// and arcs, and weights within 1e-5.
void ExpectFstText(const fst::Fst<StdArc> &fst, const std::string &expected) {
  // Splits a text into its shape (numbers replaced by '#') and its numbers.
  auto split = [](const std::string &text, std::vector<double> *numbers) {
    // For example, "1: 11:11/6.9000001>2" has the shape "#: #:#/#>#" and the numbers 1, 11, 11,
    // 6.9000001 and 2.
    std::string shape;
    for (size_t i = 0; i < text.size();) {
      // A minus sign starts a number only when a digit follows; any other one belongs to the
      // shape.
      bool negative = text[i] == '-' && i + 1 < text.size() && std::isdigit(text[i + 1]);
      if (!negative && !std::isdigit(static_cast<unsigned char>(text[i]))) {
        shape += text[i++];
        continue;
      }
      // After its first character a number also takes points, exponents and signs, so "1e-05"
      // stays one number instead of splitting at the minus.
      size_t end = i + 1;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                   std::strchr(".e+-", text[end]) != nullptr))
        end++;
      numbers->push_back(std::strtod(text.substr(i, end - i).c_str(), nullptr));
      shape += '#';
      i = end;
    }
    return shape;
  };
  std::string actual = FstToText(fst);
  std::vector<double> got, want;
  // A failed ASSERT leaves only this helper, and the calling test goes on. The whole actual text
  // is printed because the shape alone has no numbers.
  ASSERT_EQ(split(actual, &got), split(expected, &want)) << actual;
  ASSERT_EQ(got.size(), want.size()) << actual;
  // State numbers and labels are compared here too; being integers, they pass the tolerance only
  // when they are equal.
  for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-5) << actual;
}

// The temporary stream is closed at the end of the statement, so the content is on disk before a
// creator opens the file.
void WriteFile(const std::string &path, const std::string &content) {
  std::ofstream(path) << content;
}

// The reference text of one step of the toy model's compilation.
std::string ReferenceText(const std::string &name) {
  // A missing reference file reads as empty and so shows up as a text mismatch in the comparison.
  std::ifstream file(kToyDir + "expected/" + name + ".txt");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Holds the toy model for all tests of the suite. The three objects are only read after loading,
// so sharing them does not tie one test to another.
class HintGraphTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    converter_ = new PhonemeConverter(kG2pModel);
    trans_model_ = new kaldi::TransitionModel;
    std::ifstream model(kToyDir + "final.mdl");
    // False selects Kaldi's text mode: the toy model and tree are plain text files, opened without
    // looking for a binary header.
    trans_model_->Read(model, false);
    ctx_dep_ = new kaldi::ContextDependency;
    std::ifstream tree(kToyDir + "tree");
    ctx_dep_->Read(tree, false);
  }
  // Runs after the last test of the suite, when the creators, which are locals of the tests and
  // refer to these objects, are gone.
  static void TearDownTestSuite() {
    delete converter_;
    delete trans_model_;
    delete ctx_dep_;
  }

  // The left-context file is always the toy one; a test that needs another calls the constructor
  // itself. `disambig` can be replaced to provoke a clash with the model's phones or an empty
  // list.
  std::unique_ptr<HintGraphCreator> MakeCreator(const std::string &lexicon_path,
                                                const std::string &phones_path,
                                                std::vector<int32> disambig = kDisambig) {
    return std::make_unique<HintGraphCreator>(*converter_, *trans_model_, *ctx_dep_, disambig,
                                              kFirstHintWordId, kHintCost, kOffset, lexicon_path,
                                              phones_path, kToyDir + "left_context_phones.int");
  }
  std::unique_ptr<HintGraphCreator> ToyCreator() {
    return MakeCreator(kToyDir + "lexicon.txt", kToyDir + "phones.txt");
  }

  static PhonemeConverter *converter_;
  static kaldi::TransitionModel *trans_model_;
  static kaldi::ContextDependency *ctx_dep_;
};

// Static data members need a definition outside the class; SetUpTestSuite fills them before the
// first test runs.
PhonemeConverter *HintGraphTest::converter_ = nullptr;
kaldi::TransitionModel *HintGraphTest::trans_model_ = nullptr;
kaldi::ContextDependency *HintGraphTest::ctx_dep_ = nullptr;

// White space alone counts as no phone, and tabs or runs of blanks separate phones just as one
// space does.
TEST(AddPositionPostfixesTest, MarksWordPositions) {
  const std::pair<const char *, const char *> cases[] = {
      {"", ""}, {" \t", ""}, {"a", "a_S"}, {"a b", "a_B b_E"}, {" a\tb  c ", "a_B b_I c_E"}};
  for (const auto &c : cases) EXPECT_EQ(AddPositionPostfixes(c.first), c.second) << c.first;
}

TEST(DisambiguateLexiconTest, NumbersSharedPronunciationsAndPrefixes) {
  std::map<std::string, std::string> output;
  // Both words of an equal pair are numbered, in map order, so "too" takes #1 and "two" #2. The
  // result is the largest number, 2, and "x" stays unmarked.
  EXPECT_EQ(DisambiguateLexicon({{"too", "t u"}, {"two", "t u"}, {"x", "k s"}}, output), 2);
  EXPECT_EQ(output, (std::map<std::string, std::string>{
                        {"too", "t u #1"}, {"two", "t u #2"}, {"x", "k s"}}));
  output.clear();
  // Only the shorter pronunciation is marked: after "p a s" the word could end or go on to "t",
  // and #1 makes the end explicit.
  EXPECT_EQ(DisambiguateLexicon({{"pass", "p a s"}, {"past", "p a s t"}}, output), 1);
  EXPECT_EQ(output,
            (std::map<std::string, std::string>{{"pass", "p a s #1"}, {"past", "p a s t"}}));
  output.clear();
  EXPECT_EQ(DisambiguateLexicon({{"a", "x"}, {"b", "y"}}, output), 0);
  EXPECT_EQ(output, (std::map<std::string, std::string>{{"a", "x"}, {"b", "y"}}));
}

// Every step of the compilation of "ab" and "c" against the reference texts
// of the toy model (see the README beside them).
TEST_F(HintGraphTest, EveryCompilationStepMatchesTheReference) {
  std::unique_ptr<HintGraphCreator> creator = ToyCreator();
  VectorFst<StdArc> L, G;
  // These L and G are the input of the step-by-step run below, so a mismatch here also explains
  // later ones.
  ASSERT_TRUE(creator->MakeLexiconAndGrammar({"ab", "c"}, &L, &G));
  ExpectFstText(L, ReferenceText("lexicon"));
  ExpectFstText(G, ReferenceText("grammar"));

  // Declared outside the block so that the results outlive the capture, which ends before the
  // assertions print anything.
  CompilationSteps run;
  {
    orvane_testing::StderrCapture silenced;
    run = RunCompilationSteps(*trans_model_, *ctx_dep_, L, G, kDisambig, kOffset);
  }
  for (const CompilationStep &step : run.steps) {
    // Names the step in each failure message, as the FST text alone does not tell which step it
    // came from.
    SCOPED_TRACE(step.name);
    ExpectFstText(step.result, ReferenceText(step.name));
  }
  EXPECT_EQ(run.context_ilabels, ContextIlabelsFromText(ReferenceText("context_ilabels")));
  ASSERT_EQ(run.disambiguation_tids, std::vector<int32>{11});

  std::shared_ptr<const fst::ConstFst<StdArc>> graph;
  {
    orvane_testing::StderrCapture silenced;
    // Create runs the whole path on its own, from words to prepared graph, and must arrive at the
    // same final text as the single steps.
    graph = creator->Create({"ab", "c"});
  }
  ExpectFstText(*graph, ReferenceText("hclg_prepared"));
}

// An empty list and a list in which no word has a pronunciation end alike: in a graph object
// without states, not a null pointer.
TEST_F(HintGraphTest, ListsWithoutPronunciationsGiveGraphsWithoutStates) {
  std::unique_ptr<HintGraphCreator> creator = ToyCreator();
  // "q" has no path through the grapheme model; "x" has no grapheme at all.
  for (const std::vector<std::string> &words :
       {std::vector<std::string>{}, std::vector<std::string>{"q", "x"}}) {
    std::shared_ptr<const fst::ConstFst<StdArc>> graph = creator->Create(words);
    EXPECT_EQ(graph->NumStates(), 0);
    EXPECT_EQ(graph->Start(), fst::kNoStateId);
  }
}

TEST_F(HintGraphTest, SkippedWordsLeaveGapsInTheWordLabels) {
  std::unique_ptr<HintGraphCreator> creator = ToyCreator();
  VectorFst<StdArc> L, G;
  ASSERT_TRUE(creator->MakeLexiconAndGrammar({"q", "c"}, &L, &G));
  // "q" holds position 0 without a pronunciation, so label 10 goes unused and "c" at position 1
  // gets 10 + 1 = 11. The arcs 7 and 8 frame the word and put out no label.
  ExpectFstText(G, "0: 7:0/0>1\n1: 11:11/6.9000001>2\n2: 8:0/0>3\n3: final 0\n");
  orvane_testing::StderrCapture silenced;
  EXPECT_GT(creator->Create({"q", "c"})->NumStates(), 0);
}

TEST_F(HintGraphTest, LexiconLinesAndSharedPronunciations) {
  // TempDir ends in a path separator, so file names can be appended directly.
  const std::string dir = testing::TempDir();
  // "ab" is redefined by its second line; "empty" has no phone and is
  // skipped at load (and then by the grapheme model); "nospace" is ignored.
  WriteFile(dir + "hint_lexicon.txt", "ab a b\nab c\nba c\nempty \nnospace\n");
  std::ifstream toy_phones(kToyDir + "phones.txt");
  std::string phones((std::istreambuf_iterator<char>(toy_phones)),
                     std::istreambuf_iterator<char>());
  // Extending the toy table keeps its ids valid for the toy model. The new symbol takes 13, past
  // the hint nonterminal 12.
  WriteFile(dir + "hint_phones.txt", phones + "#3 13\n");
  std::unique_ptr<HintGraphCreator> creator =
      MakeCreator(dir + "hint_lexicon.txt", dir + "hint_phones.txt");
  VectorFst<StdArc> L, G;
  ASSERT_TRUE(creator->MakeLexiconAndGrammar({"ab", "ba", "empty"}, &L, &G));
  // Both words are c_S: c_S #1 and c_S #2, and the silence path takes #3.
  std::string text = FstToText(L);
  // Id 13 is #3, one more than the largest number used by the words, which keeps the silence path
  // distinct from both.
  EXPECT_THAT(text, HasSubstr("\n3: 13:0/0>1\n"));
  // State 4 ends "ab" (label 10) with id 6, which is #1, and state 5 ends "ba" (label 11) with id
  // 7, which is #2, as "ab" sorts first.
  EXPECT_THAT(text, HasSubstr("\n4: 6:0/0>1; 6:0/0>2\n5: 7:0/0>1; 7:0/0>2\n"));
  EXPECT_THAT(text, HasSubstr("4:10/0.0170922428>4; 4:11/0.0170922428>5"));
  // "empty" is third in the list but has no pronunciation, so its label 12 has no arc.
  ExpectFstText(G,
                "0: 7:0/0>1\n1: 10:10/6.9000001>2; 11:11/6.9000001>2\n2: 8:0/0>3\n"
                "3: final 0\n");

  // Without a #3 symbol the lookup fails; each word alone compiles, so the
  // list as a whole is given up.
  std::unique_ptr<HintGraphCreator> short_of_symbols =
      MakeCreator(dir + "hint_lexicon.txt", kToyDir + "phones.txt");
  // A try block is used instead of EXPECT_THROW because the message is checked as well.
  try {
    short_of_symbols->MakeLexiconAndGrammar({"ab", "ba"}, &L, &G);
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range &e) {
    // The message is the standard library's own, worded as in libc++, and returns in the warning
    // checked below.
    EXPECT_STREQ(e.what(), "unordered_map::at: key not found");
  }
  orvane_testing::StderrCapture capture;
  // Create catches the same exception. Together the words need #1 to #3, while either one alone
  // needs no more than #1, so no single word can be blamed.
  EXPECT_EQ(short_of_symbols->Create({"ab", "ba"})->NumStates(), 0);
  EXPECT_THAT(capture.Text(),
              HasSubstr("Hint words left out: the graph of the hint list does not compile "
                        "(unordered_map::at: key not found); the utterance has no hint words\n"));
}

// Covers each reason for leaving out a word: first those found before compiling, then failures of
// the compilation itself.
TEST_F(HintGraphTest, WordsThatCannotBeCompiledAreLeftOutWithAWarning) {
  std::unique_ptr<HintGraphCreator> creator = ToyCreator();
  struct Case {
    std::vector<std::string> words;
    std::string warning;
    bool has_states;
  };
  // The flag says whether words remain after the bad one: the second "c" leaves the first in
  // place, whereas "d" was the only word.
  const Case cases[] = {
      // Twice, a word would give two word labels for one phone sequence.
      {{"c", "c"}, "Hint word \"c\" left out: it repeats an earlier hint word\n", true},
      // The grapheme model spells "d" as D, which the phone table lacks.
      {{"d"}, "Hint word \"d\" left out: its phone D_S is not in the phone table\n", false},
      {{"ab", "\xC3", "c"}, "Hint word \"\\xC3\" left out: it is not valid UTF-8\n", true},
  };
  for (const Case &c : cases) {
    // A fresh capture for each case keeps the warning of one from satisfying the check of another.
    orvane_testing::StderrCapture capture;
    EXPECT_EQ(creator->Create(c.words)->NumStates() > 0, c.has_states) << c.warning;
    EXPECT_THAT(capture.Text(), HasSubstr(c.warning));
  }
  // The words after a word left out keep the labels of their positions.
  VectorFst<StdArc> L, G;
  {
    orvane_testing::StderrCapture silenced;
    ASSERT_TRUE(creator->MakeLexiconAndGrammar({"ab", "\xC3", "c"}, &L, &G));
  }
  // The invalid word uses up label 11, so "ab" keeps 10 and "c" gets 12.
  ExpectFstText(G,
                "0: 7:0/0>1\n1: 10:10/6.9000001>2; 12:12/6.9000001>2\n2: 8:0/0>3\n"
                "3: final 0\n");

  // When the list fails as a whole, each word is compiled alone to find
  // those that fail; here every compilation fails.
  std::unique_ptr<HintGraphCreator> broken =
      MakeCreator(kToyDir + "lexicon.txt", kToyDir + "phones.txt", {2, 5});
  orvane_testing::StderrCapture capture;
  EXPECT_EQ(broken->Create({"ab", "c"})->NumStates(), 0);
  // The text in parentheses is what() of Kaldi's exception, which gives the class name and not the
  // logged message.
  for (const char *word : {"ab", "c"})
    EXPECT_THAT(capture.Text(), HasSubstr("Hint word \"" + std::string(word) +
                                          "\" left out: its graph does not compile "
                                          "(kaldi::KaldiFatalError)\n"));
}

TEST_F(HintGraphTest, CompilationErrors) {
  std::unique_ptr<HintGraphCreator> creator = ToyCreator();
  VectorFst<StdArc> L, G;
  // L and G are valid here, so each failure below comes from the one argument that is changed.
  ASSERT_TRUE(creator->MakeLexiconAndGrammar({"ab"}, &L, &G));
  EXPECT_EQ(ErrorOf([&] {
              CompileGraph(*trans_model_, *ctx_dep_, L, G, {2, 5}, kOffset);
            }),
            "Disambiguation symbol 2 is also a phone.");
  // A grammar whose word the lexicon lacks leaves nothing to compile.
  VectorFst<StdArc> other_word = fst::FstFromText("0 1 7 0\n1 2 99 99\n2 3 8 0\n3 0\n");
  EXPECT_THAT(
      ErrorOf([&] { CompileGraph(*trans_model_, *ctx_dep_, L, other_word, kDisambig, kOffset); }),
      HasSubstr("has no start state"));
}

TEST_F(HintGraphTest, InconsistentModelDirectoriesAreReported) {
  // An empty disambiguation list is already refused by the constructor, before any words are
  // given.
  EXPECT_THAT(ErrorOf([&] { MakeCreator(kToyDir + "lexicon.txt", kToyDir + "phones.txt", {}); }),
              HasSubstr("no disambiguation phone ids"));
  // The constructor is called directly because MakeCreator fixes the left-context path. The
  // missing file reads as empty, and the error names it.
  EXPECT_THAT(ErrorOf([&] {
                HintGraphCreator(*converter_, *trans_model_, *ctx_dep_, kDisambig, kFirstHintWordId,
                                 kHintCost, kOffset, kToyDir + "lexicon.txt",
                                 kToyDir + "phones.txt", kToyDir + "missing.int");
              }),
              HasSubstr(kToyDir + "missing.int lists no left-context phones"));
}

// The hint graph plugged into a top graph that calls #nonterm:hint after
// silence: the phones of a hint word decode to that word's label.
TEST_F(HintGraphTest, CompiledGraphDecodesInsideTheGrammarFst) {
  // Grammar labels pack a nonterminal and a left-context phone into one number above
  // kNontermBigNumber: nonterminal 12 after phone 1 adds 12 * 1000 + 1 = 12001.
  auto label = [](int32 nonterminal, int32 phone) {
    return static_cast<int32>(fst::kNontermBigNumber) + nonterminal * 1000 + phone;
  };
  VectorFst<StdArc> top;
  for (int s = 0; s < 4; s++) top.AddState();
  top.SetStart(0);
  top.AddArc(0, StdArc(2, 0, 0.0, 1));  // silence, forward transition
  // Calls the hint graph with phone 1, silence, as left context, matching the silence just
  // consumed on the arc before.
  top.AddArc(1, StdArc(label(kOffset + fst::kNontermUserDefined, 1), 0, 0.0, 2));
  // One re-entry arc for each phone that can come last in the hint graph: silence, b_E or c_S. The
  // phone a_B only begins a word and needs none.
  for (int32 phone : {1, 3, 4})
    top.AddArc(2, StdArc(label(kOffset + fst::kNontermReenter, phone), 0, 0.0, 3));
  top.SetFinal(3, 0.0);
  std::shared_ptr<const fst::ConstFst<StdArc>> hints;
  {
    orvane_testing::StderrCapture silenced;
    // Both graphs must be prepared before they are joined; Create has already done this for the
    // hint graph.
    fst::PrepareForGrammarFst(kOffset, &top);
    hints = ToyCreator()->Create({"ab", "c"});
  }
  fst::ConstGrammarFst grammar(kOffset, std::make_shared<const fst::ConstFst<StdArc>>(top),
                               {{kOffset + fst::kNontermUserDefined, hints}});

  // Transition ids: a_B forward 4, b_E after a_B forward 6, c_S forward 10.
  const std::pair<std::vector<int32>, int32> cases[] = {{{2, 4, 6}, 10}, {{2, 10}, 11}};
  for (const auto &c : cases) {
    std::vector<std::vector<kaldi::BaseFloat>> loglikes;
    for (int32 tid : c.first) {
      // Transition ids start at 1, hence the extra element. Every id but the wanted one costs 10
      // in its frame, which steers the search to the intended path.
      loglikes.emplace_back(trans_model_->NumTransitionIds() + 1, -10.0f);
      loglikes.back()[tid] = 0.0f;
    }
    kaldi::TableDecodable decodable(loglikes);
    kaldi::LatticeFasterOnlineDecoderTpl<fst::ConstGrammarFst> decoder(
        grammar, kaldi::LatticeFasterDecoderConfig());
    // The calls must come in this order: the tokens are set up, all frames are consumed, and
    // finalizing applies the final costs before the lattice is taken.
    decoder.InitDecoding();
    decoder.AdvanceDecoding(&decodable);
    decoder.FinalizeDecoding();
    kaldi::Lattice lattice;
    ASSERT_TRUE(decoder.GetRawLattice(&lattice));
    std::vector<kaldi::LinearPath> best = kaldi::NBestPaths(lattice, 1);
    ASSERT_EQ(best.size(), 1u);
    // Only the word's label may come out; the arcs of the top graph and the frame around the word
    // put out nothing.
    EXPECT_EQ(best[0].olabels, std::vector<int32>{c.second});
    EXPECT_EQ(best[0].ilabels, c.first);
  }
}

// Hint lists compiled against the reference model directory: lexicon words
// that the word list lacks (tea and tee are homophones) and a word for the
// grapheme model. The graph enters from every left-context phone and plugs
// into the model's own decoding graph.
TEST(HintGraphRealModelTest, CompilesAgainstTheReferenceModel) {
  const std::string root = ORVANE_SHARED_DIR "/fixtures/kaldi-generated/model/export/";
  // KaldiFileStream sets this for each file it opens, so it must be passed to Read before the next
  // file is opened.
  bool binary = false;
  kaldi::TransitionModel trans_model;
  std::unique_ptr<std::istream> model = KaldiFileStream(root + "final.mdl", &binary);
  trans_model.Read(*model, binary);
  kaldi::ContextDependency tree;
  std::unique_ptr<std::istream> tree_stream = KaldiFileStream(root + "tree", &binary);
  tree.Read(*tree_stream, binary);
  std::vector<int32> disambig, left_context;
  ReadIntegerVectorFile(root + "graph/phones/disambig.int", &disambig);
  ReadIntegerVectorFile(root + "lang/phones/left_context_phones.int", &left_context);
  const int32 offset = ReadIntegerFile(root + "nonterm_phones_offset.int");
  PhonemeConverter converter(kG2pModel);
  // With 55 as the first label, the four words below get the labels 55 to 58.
  HintGraphCreator creator(converter, trans_model, tree, disambig, 55, kHintCost, offset,
                           root + "lang/lexicon.txt", root + "lang/phones.txt",
                           root + "lang/phones/left_context_phones.int");
  std::shared_ptr<const fst::ConstFst<StdArc>> hints;
  {
    orvane_testing::StderrCapture silenced;
    hints = creator.Create({"cad", "dart", "tea", "tee"});
  }
  std::set<int32> entry_contexts;
  for (fst::ArcIterator<fst::ConstFst<StdArc>> aiter(*hints, hints->Start()); !aiter.Done();
       aiter.Next()) {
    // Undoes the packing of grammar labels: after the subtraction, the quotient by 1000 is the
    // nonterminal and the remainder the left-context phone.
    int32 ilabel = aiter.Value().ilabel - fst::kNontermBigNumber;
    EXPECT_EQ(ilabel / 1000, offset + fst::kNontermBegin);
    entry_contexts.insert(ilabel % 1000);
  }
  // Comparing sets ignores the order of the arcs but catches a left-context phone that is missing
  // or superfluous.
  EXPECT_EQ(entry_contexts, std::set<int32>(left_context.begin(), left_context.end()));
  std::shared_ptr<const fst::ConstFst<StdArc>> main_graph =
      ReadConstFstFile(root + "graph/HCLG.fst");
  fst::ConstGrammarFst grammar(offset, main_graph, {{offset + fst::kNontermUserDefined, hints}});
  // Nothing is decoded here; a valid start state shows that the two graphs can be joined.
  EXPECT_NE(grammar.Start(), fst::kNoStateId);
}

}  // namespace
}  // namespace speech_engine
