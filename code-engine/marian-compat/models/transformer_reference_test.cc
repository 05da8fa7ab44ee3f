/*
 * Decodes stored sentence pairs with a Transformer on the CPU and compares every word's
 * log-probability with numbers read from a text file beside the model. Each case builds its own
 * options, graph and model. Each pair is then encoded, stepped through word by word, and scored
 * once more as a whole by crossEntropy. Both routes are held to the same reference numbers, so an
 * error in just one of them still shows.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/io.h"
#include "models/transformer.h"
#include "tensors/cpu/ops.h"

namespace marian {
namespace {

const std::string kModels = std::string(ORVANE_SOURCE_DIR) + "/code-engine/tests/marian/";

// Reading stops at the first token that is not a number. Word::ZERO is appended as the closing
// word, so "5 7" gives three words and an empty text gives one.
Words ids(const std::string& text) {
  std::istringstream in(text);
  Words words;
  for (WordIndex id; in >> id;) words.push_back(Word::fromWordIndex(id));
  words.push_back(Word::ZERO);
  return words;
}

// With a single sentence there is no padding: the mask is 1 throughout, and position k is also the
// index into the data.
Ptr<data::SubBatch> oneSentence(const Words& words) {
  auto sub = New<data::SubBatch>(1, words.size(), nullptr);
  for (size_t k = 0; k < words.size(); ++k) {
    sub->data()[k] = words[k];
    sub->mask()[k] = 1;
  }
  sub->setWords(words.size());
  return sub;
}

struct ReferenceCase {
  const char* model;
  float clipGemm;
  const char* reference;
};

// Word log-probabilities of step-by-step decoding, and the summed cross
// entropy of scoring the whole target, agree with an independent numpy
// statement of the architecture: a pre-norm model (normalised and tied
// embeddings, gelu, three-layer FFN) and a post-norm model whose sub-layers
// end in a highway gate ("dahn", relu), the latter also with its products'
// inputs clipped.
TEST(TransformerReferenceTest, LogProbsMatchTheNumpyReference) {
  const ReferenceCase cases[] = {
      {"prenorm-model", 0.f, "reference-logprobs.txt"},
      {"highway-model", 0.f, "reference-logprobs.txt"},
      {"highway-model", 0.3f, "reference-logprobs-clip0.3.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + "/" + c.reference);
    std::string dir = kModels + c.model + "/";
    std::ifstream config(dir + "config.yml");
    auto options = New<Options>();
    // The extra option joins the YAML as a line of its own only if config.yml ends in a newline.
    options->parse(std::string((std::istreambuf_iterator<char>(config)), {}) + "vocabs: []\n");
    auto graph = New<ExpressionGraph>(true);
    graph->setDevice({0, DeviceType::cpu});
    // Set before the model is constructed, because the constructor packs and clips the weights.
    graph->getBackend()->setClip(c.clipGemm);
    graph->loadParameters(io::loadItems(dir + "model.npz"), "F0::", "model.npz");
    models::Transformer model(options, graph, "F0::");

    std::ifstream pairs(dir + "pairs.txt"), reference(dir + c.reference);
    std::string pair, expectedLine;
    int checked = 0;
    while (std::getline(pairs, pair) && std::getline(reference, expectedLine)) {
      SCOPED_TRACE(pair);
      size_t split = pair.find(" ||| ");
      Words source = ids(pair.substr(0, split)), target = ids(pair.substr(split + 5));
      auto sourceBatch = oneSentence(source);
      auto state = model.startState(model.encode(*sourceBatch), {0});
      std::istringstream expected(expectedLine);
      Word previous = Word::ZERO;
      double sum = 0;
      for (Word word : target) {
        Matrix logits = model.step(state, {previous}, nullptr);
        cpu::logSoftmaxInPlace(logits.row(0), logits.cols);
        double want;
        ASSERT_TRUE(expected >> want);
        // The tolerance is relative above magnitude 1 and absolute below it: -12 allows 0.0012,
        // -0.3 allows 0.0001.
        EXPECT_NEAR(logits.row(0)[word.toWordIndex()], want, 1e-4 * std::max(1.0, std::abs(want)));
        sum += want;
        // The given target word is fed back, not the model's best one, so each step is conditioned
        // on the same prefix as in crossEntropy.
        previous = word;
        ++checked;
      }
      std::vector<float> losses, counts;
      model.crossEntropy(data::CorpusBatch({sourceBatch, oneSentence(target)}), losses, counts);
      EXPECT_NEAR(-losses[0], sum, 1e-4 * std::max(1.0, std::abs(sum)));
    }
    // The loop ends quietly when either file runs out, even at once if one cannot be opened; the
    // total of 21 words catches that.
    EXPECT_EQ(checked, 4 + 1 + 13 + 3);
  }
}

}  // namespace
}  // namespace marian
