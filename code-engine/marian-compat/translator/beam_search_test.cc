/*
 * Runs the translation service end to end on two models and checks the listings it prints. The
 * listings are held against a greedy decoder written out by hand, against the rescorer's loss for
 * the same sentence pairs, and against the service itself under other thread and batch settings.
 * The first two checks go through parseListing, which turns the text into Line records, while the
 * last compares whole texts.
 */
#include "translator/beam_search.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/io.h"
#include "marian/numeric_text.h"
#include "rescorer/rescorer.h"
#include "tensors/cpu/ops.h"
#include "translator/translator.h"

namespace marian {
namespace {

const std::string kModelDir =
    std::string(ORVANE_SOURCE_DIR) + "/code-engine/tests/marian/prenorm-model/";
// Seven lines, the third of them empty, so sentence numbers have to count empty input too.
const std::string kInput = " 2 3 4 5\n 23\n\n 9 9 9 9 9 9\n 12 1 22\n 7 8 7 8 7\n 30 31";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each override needs its own closing newline, because the models key is appended directly behind
// it.
Ptr<Options> modelOptions(const std::string& overrides) {
  auto options = New<Options>();
  options->parse(readFile(kModelDir + "config.yml") + overrides + "models: [" + kModelDir +
                 "model.npz]\nvocabs: [" + kModelDir + "exposed_vocab.yml, " + kModelDir +
                 "exposed_vocab.yml]\n");
  return options;
}

struct Line {
  size_t sentence;
  std::string words;
  double pathScore;
  double finalScore;
};

// Parses "N ||| words ||| WordScores= ... ||| F0= x ||| y" lines.
std::vector<Line> parseListing(const std::string& listing) {
  std::vector<Line> lines;
  std::istringstream in(listing);
  for (std::string text; std::getline(in, text);) {
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
      size_t end = text.find(" ||| ", start);
      // On the last field end is npos, and substr cuts the oversized length down to the rest of
      // the text. Otherwise start moves on by 5, the length of the separator.
      fields.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 5;
    }
    // EXPECT records a malformed line but does not stop, so the check below is still needed before
    // the fields are indexed. In the fourth field substr(4) drops the label: "F0= -1.5" leaves
    // "-1.5".
    EXPECT_EQ(fields.size(), 5u) << text;
    if (fields.size() == 5)
      lines.push_back(
          {std::stoul(fields[0]), fields[1], std::stod(fields[3].substr(4)), std::stod(fields[4])});
  }
  return lines;
}

// Also with "clip-gemm", which must reach the products of the service's model.
TEST(BeamSearchTest, BeamSizeOneIsGreedyDecoding) {
  for (std::string clip : {"0", "0.3"}) {
    SCOPED_TRACE("clip-gemm " + clip);
    auto options = modelOptions("beam-size: 1\nclip-gemm: " + clip + "\n");
    TranslateService<BeamSearch> service(options);
    auto lines = parseListing(service.run(kInput));

    auto graph = New<ExpressionGraph>(true);
    // The service receives the clip through its options, this graph through its backend. Both need
    // the same value, or the scores compared below would drift apart.
    graph->getBackend()->setClip(std::stof(clip));
    graph->loadParameters(io::loadItems(kModelDir + "model.npz"), "F0::", "model.npz");
    auto merged = New<Options>(options->clone());
    models::Transformer model(merged, graph, "F0::");
    auto vocab = New<Vocab>(options, 0);
    vocab->load(kModelDir + "exposed_vocab.yml");

    std::istringstream input(kInput);
    size_t sentence = 0;
    for (std::string text; std::getline(input, text); ++sentence) {
      SCOPED_TRACE(text);
      Words source = vocab->encode(text);
      auto sub = New<data::SubBatch>(1, source.size(), vocab);
      for (size_t k = 0; k < source.size(); ++k) {
        sub->data()[k] = source[k];
        sub->mask()[k] = 1;
      }
      auto state = model.startState(model.encode(*sub), {0});
      std::string words;
      float score = 0;
      // Decoding starts from word zero, as the beam search does on its first step. The same word
      // ends a sentence further down.
      Word previous = Word::ZERO;
      // The beam search stops once its history, start beam included, holds max-length-factor times
      // the batch width, which allows exactly that many steps. This bound therefore matches a
      // factor of 3 with one sentence per batch: 5 source tokens allow 15 steps.
      for (size_t t = 0; t < 3 * source.size(); ++t) {
        Matrix logits = model.step(state, {previous}, nullptr);
        float* row = logits.row(0);
        cpu::logSoftmaxInPlace(row, logits.cols);
        // Blanked after the softmax, as in the beam search, so the remaining log-probabilities are
        // not renormalised.
        row[1] = -INFINITY;  // unknown words are never produced
        previous = Word::fromWordIndex(std::max_element(row, row + logits.cols) - row);
        // Added before the end-of-sentence check, because the path score includes the closing
        // token although the printed words do not.
        score += row[previous.toWordIndex()];
        if (previous == Word::ZERO) break;
        words += (words.empty() ? "" : " ") + std::to_string(previous.toWordIndex());
      }
      // Stops the test when lines are lacking, since the checks below index into them.
      ASSERT_LT(sentence, lines.size());
      EXPECT_EQ(lines[sentence].sentence, sentence);
      // An empty line encodes to the end-of-sentence token alone, hence size 1.
      if (source.size() > 1) {  // an empty line is answered with an empty translation
        EXPECT_EQ(lines[sentence].words, words);
        EXPECT_NEAR(lines[sentence].pathScore, score, 1e-4);
      } else {
        EXPECT_EQ(lines[sentence].words, "");
      }
    }
    // The loop would not notice surplus output lines; this does.
    EXPECT_EQ(lines.size(), sentence);
  }
}

// The trained model of the real fixtures, whose hypotheses end in
// end-of-sentence well before the length cap.
const std::string kTrainedDir =
    std::string(ORVANE_SHARED_DIR) + "/fixtures/marian-generated/root/export/auto-style/java/";
const std::string kTrainedInput =
    " 9 39 27\n 7 4 18 2 13 8\n 2 12 2 10 2 3 10 27 3\n 25 17 26\n 1\n\n"
    " 5 17 35 15 9 37 2 29 6 4 3 7 26 4 15 17 8 13 2 2";

Ptr<Options> trainedOptions(const std::string& overrides) {
  auto options = New<Options>();
  options->parse(readFile(kTrainedDir + "config.yml") + overrides + "models: [" + kTrainedDir +
                 "model.npz]\nvocabs: [" + kTrainedDir + "exposed_vocab.yml, " + kTrainedDir +
                 "exposed_vocab.yml]\n");
  return options;
}

TEST(BeamSearchTest, NBestListsAreSortedAndRescoringAgreesWithTheBeam) {
  // With normalize at 0 the score is divided by length to the power 0, which is 1, so length does
  // not affect the ranking.
  auto options = trainedOptions("beam-size: 6\nnormalize: 0\n");
  TranslateService<BeamSearch> service(options);
  auto lines = parseListing(service.run(kTrainedInput));
  ASSERT_FALSE(lines.empty());
  // Within a sentence scores may not rise, and from one sentence to the next the number must grow
  // by exactly 1, so no sentence is skipped or out of order.
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].sentence == lines[i - 1].sentence)
      EXPECT_GE(lines[i - 1].finalScore, lines[i].finalScore);
    else
      EXPECT_EQ(lines[i].sentence, lines[i - 1].sentence + 1);
  }

  // Score each sentence's best hypothesis with the rescorer: with no length
  // normalisation or word penalty it is the beam's path score.
  auto scoring = New<Options>(options->clone());
  scoring->set("inference", true, "cost-type", "ce-rescore");
  auto graph = New<ExpressionGraph>(true);
  Rescorer rescorer(scoring);
  rescorer.load(graph, kTrainedDir + "model.npz");
  auto vocab = New<Vocab>(options, 0);
  vocab->load(kTrainedDir + "exposed_vocab.yml");
  std::istringstream input(kTrainedInput);
  std::vector<std::string> sources;
  for (std::string text; std::getline(input, text);) sources.push_back(text);
  int compared = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The lists were just checked to be sorted, so the first line of a sentence is its best.
    if (i > 0 && lines[i].sentence == lines[i - 1].sentence) continue;  // best lines only
    if (sources[lines[i].sentence].empty())
      continue;  // empty input: the beam forces end of sentence at score 0
    // The source and its translation form a corpus of one pair, each text ending in a newline, and
    // both sides share one vocabulary.
    data::TextInput pair({sources[lines[i].sentence] + "\n", lines[i].words + "\n"}, {vocab, vocab},
                         scoring);
    auto batch = pair.toBatch({pair.next()});
    auto loss = rescorer.build(graph, batch);
    graph->forward();
    // The loss is a negated sum of log-probabilities, so its sign is flipped to compare. The
    // tolerance is relative plus absolute: a score of -20 allows 2.1e-4.
    EXPECT_NEAR(-loss->loss<float>(), lines[i].pathScore,
                1e-5 * std::abs(lines[i].pathScore) + 1e-5)
        << "sentence " << lines[i].sentence;
    ++compared;
  }
  // Seven input lines less the empty one; this also keeps the test from passing when nothing was
  // compared.
  EXPECT_EQ(compared, 6);
}

TEST(BeamSearchTest, ResultsDoNotDependOnWorkersOrBatching) {
  // One sentence per batch: the worker count and batch order do not matter.
  std::string reference = TranslateService<BeamSearch>(modelOptions("")).run(kInput);
  EXPECT_TRUE(orvane_testing::TextsAgree(
      TranslateService<BeamSearch>(
          modelOptions("cpu-threads: 3\nmaxi-batch: 3\nmaxi-batch-sort: none\n"))
          .run(kInput),
      reference));
  // Batches of several sentences: the same as long as no hypothesis meets
  // the length cap, which follows the widest source of the batch.
  reference = TranslateService<BeamSearch>(trainedOptions("")).run(kTrainedInput);
  // The settings change which sentences share a batch and, with sorting by source, their order,
  // yet the listing must come back in input order.
  for (const char* overrides :
       {"cpu-threads: 2\nmini-batch: 3\nmaxi-batch: 3\nmaxi-batch-sort: src\n",
        "mini-batch: 4\nmaxi-batch: 2\nmaxi-batch-sort: none\n",
        "mini-batch: 1\nmaxi-batch: 5\nmini-batch-words: 5\n"}) {
    SCOPED_TRACE(overrides);
    EXPECT_TRUE(orvane_testing::TextsAgree(
        TranslateService<BeamSearch>(trainedOptions(overrides)).run(kTrainedInput), reference));
  }
}

}  // namespace
}  // namespace marian
