/*
 * Checks the grapheme-to-phoneme decoder on a model file read from the source tree. The decoding
 * tests compare its results with the FST library's own shortest path and with fixed costs, labels
 * and phonemes. The loading tests start from the same model, write a changed or foreign file to a
 * temporary path and look at the error that constructing a decoder from it throws. Each test
 * builds its own decoder, so they share nothing but the model file.
 */
#include "phonetisaurus_script.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fst/compose.h>
#include <fst/const-fst.h>
#include <fst/shortest-path.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "g2p_word_acceptor.h"
#include "stderr_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::HasSubstr;

const std::string kModelPath = ORVANE_SOURCE_DIR "/speech-engine/tests/g2p/model.fst";

// Find gives -1 for a text that is not in the table, so a phoneme the model lacks shows up as a
// mismatch in the caller's comparison.
std::vector<int32_t> PhonemeIds(const PhonetisaurusScript &script,
                                std::initializer_list<const char *> texts) {
  std::vector<int32_t> ids;
  for (const char *text : texts) {
    ids.push_back(static_cast<int32_t>(script.output_symbols->Find(text)));
  }
  return ids;
}

// The cost and phonemes of the single best path that the FST library finds
// over the word's composition with the model.
struct LibraryBestPath {
  float weight = 0;
  std::vector<int32_t> phonemes;
};

// The word must have a path through the model. An empty composition has no start state, and the
// walk below would then ask for the final weight of state -1.
LibraryBestPath BestPathByLibrary(const PhonetisaurusScript &script, const std::string &word) {
  fst::VectorFst<fst::StdArc> acceptor;
  // The acceptor is built from the decoder's own symbol table and cluster map, so its labels are
  // those on the model's arcs.
  Entry2FSA(tokenize2ints(word, *script.input_symbols), &acceptor, script.max_input_cluster,
            script.input_cluster_ids);
  fst::VectorFst<fst::StdArc> composed;
  fst::Compose(acceptor, script.g2p_model, &composed);
  fst::VectorFst<fst::StdArc> best;
  fst::ShortestPath(composed, &best);
  LibraryBestPath result;
  int state = best.Start();
  // Zero is the infinite cost of a state that is not final. The one-best result is a single chain,
  // so the first arc of a state is its only one and the first final state ends the walk.
  while (best.Final(state) == fst::TropicalWeight::Zero()) {
    fst::ArcIterator<fst::VectorFst<fst::StdArc>> arcs(best, state);
    const fst::StdArc &arc = arcs.Value();
    // Added before the cluster lookup, so an arc that outputs no phoneme still counts towards the
    // cost.
    result.weight += arc.weight.Value();
    state = arc.nextstate;
    const auto members = script.output_clusters.find(arc.olabel);
    if (members == script.output_clusters.end()) continue;  // epsilon
    for (int32_t phoneme : members->second) {
      // Ids 0 to 2 are dropped here because unique_output_labels, which this list is compared
      // with, leaves them out too.
      if (phoneme > 2) result.phonemes.push_back(phoneme);
    }
  }
  // The final weight belongs to the path cost: for "ab" the arcs give 1.0 + 0.2 and the final
  // weight 0.5 makes it 1.7.
  result.weight += best.Final(state).Value();
  return result;
}

TEST(PhonetisaurusScriptTest, BestPathMatchesTheLibrarysShortestPath) {
  const PhonetisaurusScript script(kModelPath);
  // The literal with the two escapes is split because a hex escape takes in all hex digits after
  // it, and "ab" would be read as part of the second one.
  for (const char *word : {"ab", "abc", "ba", "a", "c", "dd",
                           "\xc3\xa9"
                           "ab",
                           "abab", "cab", "bcd", ""}) {
    SCOPED_TRACE(word);
    // A last argument of 99 is not below the limit for normalising, so the weights stay raw costs
    // that can be compared with the library's.
    const std::vector<PathData> results = script.Phoneticize(word, 1, 3000, 99.0, 99.0);
    // Fatal on purpose: it keeps a word without a path from reaching BestPathByLibrary and
    // results[0] from being read when there is none.
    ASSERT_EQ(results.size(), 1u);
    const LibraryBestPath expected = BestPathByLibrary(script, word);
    EXPECT_THAT(results[0].path_weight, FloatNear(expected.weight, 1e-5));
    EXPECT_EQ(results[0].unique_output_labels, expected.phonemes);
  }
}

TEST(PhonetisaurusScriptTest, RecordsTheArcsOfTheBestPath) {
  const PhonetisaurusScript script(kModelPath);
  const auto g = [&](const char *text) {
    return static_cast<int32_t>(script.input_symbols->Find(text));
  };
  const auto p = [&](const char *text) {
    return static_cast<int32_t>(script.output_symbols->Find(text));
  };
  // a:AH into the back-off state, b:B from there, then the final weight; the
  // start's epsilon of weight 0 is left out.
  std::vector<PathData> results = script.Phoneticize("ab", 1, 3000, 99.0, 99.0);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_THAT(results[0].path_weight, FloatNear(1.7, 1e-6));
  // The final weight has an entry of its own, with label 0 on both sides, so three entries stand
  // for two arcs and add up to the path weight.
  EXPECT_THAT(results[0].arc_weights,
              ElementsAre(FloatNear(1.0, 1e-6), FloatNear(0.2, 1e-6), FloatNear(0.5, 1e-6)));
  EXPECT_THAT(results[0].input_labels, ElementsAre(g("a"), g("b"), 0));
  EXPECT_THAT(results[0].output_labels, ElementsAre(p("AH"), p("B"), 0));
  EXPECT_EQ(results[0].unique_output_labels, PhonemeIds(script, {"AH", "B"}));

  // Output clusters: "_|D" contributes D alone, "K|S" both members in order;
  // the input cluster "a|b" is read as one grapheme.
  results = script.Phoneticize("d", 1, 3000, 99.0, 99.0);
  ASSERT_EQ(results.size(), 1u);
  // The path keeps the label of the whole cluster; only unique_output_labels is expanded into
  // members.
  EXPECT_THAT(results[0].output_labels, ElementsAre(p("_|D"), 0));
  EXPECT_EQ(results[0].unique_output_labels, PhonemeIds(script, {"D"}));
  results = script.Phoneticize("c", 1, 3000, 99.0, 99.0);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].unique_output_labels, PhonemeIds(script, {"K", "S"}));
}

// An empty word is not the same as a word without a path: the model accepts it at cost 0.5, so
// there is one result and its phoneme list is empty.
TEST(PhonetisaurusScriptTest, EmptyWordTakesTheModelsPathWithoutInput) {
  const PhonetisaurusScript script(kModelPath);
  const std::vector<PathData> results = script.Phoneticize("", 1, 3000, 99.0, 99.0);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_THAT(results[0].path_weight, FloatNear(0.5, 1e-6));
  EXPECT_THAT(results[0].unique_output_labels, ElementsAre());
}

TEST(PhonetisaurusScriptTest, WordWithoutPathGivesNoResult) {
  const PhonetisaurusScript script(kModelPath);
  // "q" is a grapheme that no arc of the model reads.
  EXPECT_TRUE(script.Phoneticize("q", 1, 3000, 99.0, 99.0).empty());
  // One unreadable grapheme in the middle blocks the whole word, and asking for normalised weights
  // must cope with having no results.
  EXPECT_TRUE(script.Phoneticize("aqb", 5, 3000, 99.0, 0.0).empty());
}

// Repeats do not count towards nbest: asking for 3 takes all four paths, since the third one found
// is dropped. Asking for 10 gives the same three, because the paths run out.
TEST(PhonetisaurusScriptTest, NBestKeepsTheFirstPathOfEachPronunciation) {
  const PhonetisaurusScript script(kModelPath);
  // Paths for "ab": AH B 1.7 (after a), EY 1.9 (cluster), AH B 3.0 (through
  // the back-off arc, dropped as a repeat), B 4.0 (a deleted).
  const struct {
    int32_t nbest;
    int32_t beam;
    float threshold;
    std::vector<std::vector<const char *>> pronunciations;
    std::vector<float> weights;
  } cases[] = {
      {3, 3000, 99.0, {{"AH", "B"}, {"EY"}, {"B"}}, {1.7, 1.9, 4.0}},
      {10, 3000, 99.0, {{"AH", "B"}, {"EY"}, {"B"}}, {1.7, 1.9, 4.0}},
      {2, 3000, 99.0, {{"AH", "B"}, {"EY"}}, {1.7, 1.9}},
      {10, 3000, 1.0, {{"AH", "B"}, {"EY"}}, {1.7, 1.9}},  // 2.7 at most
      {10, 1, 99.0, {{"AH", "B"}}, {1.7}},                 // one complete path examined
      {0, 3000, 99.0, {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "nbest " << c.nbest << " beam " << c.beam << " threshold " << c.threshold);
    const std::vector<PathData> results =
        script.Phoneticize("ab", c.nbest, c.beam, c.threshold, 99.0);
    // Must stop the test on a mismatch, since the loop indexes the expected lists by result
    // position.
    ASSERT_EQ(results.size(), c.pronunciations.size());
    for (size_t i = 0; i < results.size(); ++i) {
      std::vector<int32_t> ids;
      for (const char *text : c.pronunciations[i]) {
        ids.push_back(static_cast<int32_t>(script.output_symbols->Find(text)));
      }
      EXPECT_EQ(results[i].unique_output_labels, ids);
      EXPECT_THAT(results[i].path_weight, FloatNear(c.weights[i], 1e-5));
    }
  }
}

TEST(PhonetisaurusScriptTest, ProbabilityMassNormalisesTheWeights) {
  const PhonetisaurusScript script(kModelPath);
  // 0.0 is below 99, so the raw costs 1.7, 1.9 and 4.0 are normalised. All three shift by the same
  // amount, to about 0.65, 0.85 and 2.95, which keeps the gaps of 0.2 and 2.3.
  const std::vector<PathData> results = script.Phoneticize("ab", 3, 3000, 99.0, 0.0);
  ASSERT_EQ(results.size(), 3u);
  // The results' probabilities sum to one; their differences stay.
  double probability = 0;
  for (const PathData &result : results) {
    probability += std::exp(-static_cast<double>(result.path_weight));
  }
  EXPECT_NEAR(probability, 1.0, 1e-5);
  EXPECT_NEAR(results[1].path_weight - results[0].path_weight, 0.2, 1e-5);
  EXPECT_NEAR(results[2].path_weight - results[0].path_weight, 2.3, 1e-5);
}

// Gives each test a fresh, changeable copy of the good model and a file name of its own. A test
// alters the model, writes it to path_ and calls LoadError.
class PhonetisaurusScriptLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_.reset(fst::VectorFst<fst::StdArc>::Read(kModelPath));
    ASSERT_NE(model_, nullptr);
    // The test's name is part of the path, so tests of this fixture running side by side do not
    // overwrite each other's file.
    path_ = ::testing::TempDir() + "g2p_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".fst";
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // The message of the error that loading `path_` throws.
  std::string LoadError() {
    try {
      PhonetisaurusScript script(path_);
    } catch (const std::exception &error) {
      return error.what();
    }
    // Returned when the load succeeds, so a test expecting an error fails with a readable text.
    return "no error";
  }

  std::unique_ptr<fst::VectorFst<fst::StdArc>> model_;
  std::string path_;
};

// SetUp only chooses path_ and writes nothing there, so the load meets a missing file.
TEST_F(PhonetisaurusScriptLoadTest, MissingFileThrowsStdException) {
  EXPECT_EQ(LoadError(), "std::exception");
}

TEST_F(PhonetisaurusScriptLoadTest, FileThatIsNotAVectorFstThrowsStdException) {
  // Same states and arc type, but the header names another FST type, which the loader must refuse.
  ASSERT_TRUE(fst::ConstFst<fst::StdArc>(*model_).Write(path_));
  EXPECT_EQ(LoadError(), "std::exception");
  // Replaces the file with the text form of an FST. The temporary stream closes at the end of the
  // statement, so the text is on disk before the load.
  std::ofstream(path_) << "0 1 a AH\n1\n";
  EXPECT_EQ(LoadError(), "std::exception");
}

TEST_F(PhonetisaurusScriptLoadTest, ModelWhoseCountsDoNotFitIsRefusedNamingTheFile) {
  std::ostringstream stream;
  ASSERT_TRUE(model_->Write(stream, fst::FstWriteOptions()));
  std::string bytes = stream.str();
  // The header's state count: after the magic, "vector", "standard",
  // version, flags, properties and start.
  const std::int64_t huge = std::int64_t{1} << 40;
  // Each type name is stored behind a 4-byte length, hence 4 + 6 = 10 and 4 + 8 = 12. The count
  // therefore starts at byte 50.
  std::memcpy(&bytes[4 + 10 + 12 + 4 + 4 + 8 + 8], &huge, sizeof(huge));
  std::ofstream(path_, std::ios::binary) << bytes;
  // Has to exist before the load, which writes its error line while it runs.
  orvane_testing::StderrCapture capture;
  EXPECT_EQ(LoadError(), "std::exception");
  EXPECT_THAT(capture.Text(), HasSubstr("grapheme-to-phoneme model " + path_ +
                                        " is malformed: numstates is 1099511627776 but"));
}

TEST_F(PhonetisaurusScriptLoadTest, ModelWithoutSymbolTableNamesTheFile) {
  model_->SetInputSymbols(nullptr);
  ASSERT_TRUE(model_->Write(path_));
  EXPECT_THAT(LoadError(), HasSubstr(path_ + " has no input symbol table"));

  // Read again to get the input table back, so that only the output table is missing this time.
  model_.reset(fst::VectorFst<fst::StdArc>::Read(kModelPath));
  model_->SetOutputSymbols(nullptr);
  ASSERT_TRUE(model_->Write(path_));
  EXPECT_THAT(LoadError(), HasSubstr(path_ + " has no output symbol table"));
}

TEST_F(PhonetisaurusScriptLoadTest, OutputClusterWithUnknownPieceIsRejected) {
  fst::SymbolTable phonemes(*model_->OutputSymbols());
  // K is a phoneme of the model and Z is not, so one bad piece is enough to refuse the file.
  phonemes.AddSymbol("K|Z");
  model_->SetOutputSymbols(&phonemes);
  ASSERT_TRUE(model_->Write(path_));
  const std::string error = LoadError();
  EXPECT_THAT(error, HasSubstr(path_));
  EXPECT_THAT(error, HasSubstr("\"K|Z\""));

  // An unknown piece in an input cluster only makes that cluster unusable.
  fst::SymbolTable graphemes(*model_->InputSymbols());
  graphemes.AddSymbol("a|zz");
  // Drops the broken output table of the first half. The changed grapheme table is a separate copy
  // and outlives the old model.
  model_.reset(fst::VectorFst<fst::StdArc>::Read(kModelPath));
  model_->SetInputSymbols(&graphemes);
  ASSERT_TRUE(model_->Write(path_));
  const PhonetisaurusScript script(path_);
  EXPECT_EQ(script.Phoneticize("ab", 1, 3000, 99.0, 0.0).size(), 1u);
}

}  // namespace
