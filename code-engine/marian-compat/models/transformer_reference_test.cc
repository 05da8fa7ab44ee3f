#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/io.h"
#include "models/transformer.h"
#include "tensors/cpu/ops.h"

namespace marian {
namespace {

const std::string kModelDir =
    std::string(ORVANE_SOURCE_DIR) + "/code-engine/tests/marian/prenorm-model/";

Words ids(const std::string& text) {
  std::istringstream in(text);
  Words words;
  for(WordIndex id; in >> id;)
    words.push_back(Word::fromWordIndex(id));
  words.push_back(Word::ZERO);
  return words;
}

// Word log-probabilities of decoding step by step agree with an independent
// numpy statement of the architecture (pre-norm, normalised embeddings, tied
// embeddings, gelu, three-layer FFN).
TEST(TransformerReferenceTest, StepLogProbsMatchTheNumpyReference) {
  std::ifstream config(kModelDir + "config.yml");
  auto options = New<Options>();
  options->parse(std::string((std::istreambuf_iterator<char>(config)), {}) + "vocabs: []\n");
  auto graph = New<ExpressionGraph>(true);
  graph->setDevice({0, DeviceType::cpu});
  graph->loadParameters(io::loadItems(kModelDir + "model.npz"), "F0::", "model.npz");
  models::Transformer model(options, graph, "F0::");

  std::ifstream pairs(kModelDir + "pairs.txt"), reference(kModelDir + "reference-logprobs.txt");
  std::string pair, expectedLine;
  int checked = 0;
  while(std::getline(pairs, pair) && std::getline(reference, expectedLine)) {
    SCOPED_TRACE(pair);
    size_t split = pair.find(" ||| ");
    Words source = ids(pair.substr(0, split)), target = ids(pair.substr(split + 5));
    auto sub = New<data::SubBatch>(1, source.size(), nullptr);
    for(size_t k = 0; k < source.size(); ++k) {
      sub->data()[k] = source[k];
      sub->mask()[k] = 1;
    }
    auto state = model.startState(model.encode(*sub), {0});
    std::istringstream expected(expectedLine);
    Word previous = Word::ZERO;
    for(Word word : target) {
      Matrix logits = model.step(state, {previous}, nullptr);
      cpu::logSoftmaxInPlace(logits.row(0), logits.cols);
      double want;
      ASSERT_TRUE(expected >> want);
      EXPECT_NEAR(logits.row(0)[word.toWordIndex()], want, 1e-4 * std::max(1.0, std::abs(want)));
      previous = word;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 4 + 1 + 13 + 3);
}

}  // namespace
}  // namespace marian
