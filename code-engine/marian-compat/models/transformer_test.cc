#include "models/transformer.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "common/io.h"
#include "tensors/cpu/ops.h"

namespace marian {
namespace {

const std::string kFixtures = std::string(ORVANE_SHARED_DIR) + "/fixtures/marian-generated/";
const std::string kModelDir = kFixtures + "root/export/contextual-language-model/java/";

std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

Ptr<data::SubBatch> oneSentence(const Words& words, Ptr<const Vocab> vocab) {
  auto sub = New<data::SubBatch>(1, words.size(), vocab);
  for (size_t k = 0; k < words.size(); ++k) {
    sub->data()[k] = words[k];
    sub->mask()[k] = 1;
  }
  sub->setWords(words.size());
  return sub;
}

class TransformerTest : public testing::Test {
protected:
  // The model comes last because its constructor reads the options and checks the parameters
  // already loaded into the graph.
  void SetUp() override {
    std::ifstream config(kModelDir + "config.yml");
    options_->parse(std::string((std::istreambuf_iterator<char>(config)), {}) + "vocabs: []\n");
    vocab_->load(kModelDir + "exposed_vocab.yml", 40);
    graph_->setDevice({0, DeviceType::cpu});
    graph_->loadParameters(io::loadItems(kModelDir + "model.npz"), "F0::", "model.npz");
    model_ = std::make_unique<models::Transformer>(options_, graph_, "F0::");
  }

  Words cropped(const std::string& line) const {
    Words words = vocab_->encode(line);
    if (words.size() > 12) {
      words.resize(12);
      words.back() = vocab_->getEosId();
    }
    return words;
  }

  // Members are initialised in declaration order, and vocab_ takes options_, so options_ has to
  // stay above it.
  Ptr<Options> options_ = New<Options>();
  Ptr<Vocab> vocab_ = New<Vocab>(options_, 0);
  Ptr<ExpressionGraph> graph_ = New<ExpressionGraph>(true);
  std::unique_ptr<models::Transformer> model_;
};

// The real toolkit's scores of the same ten pairs, cropped to 12 words.
TEST_F(TransformerTest, CrossEntropyMatchesTheRealScorer) {
  auto sources = lines(kFixtures + "inputs/scorer-plain.src");
  auto targets = lines(kFixtures + "inputs/scorer-plain.trg");
  auto expected = lines(kFixtures + "outputs/scorer-plain-crop.txt");
  ASSERT_EQ(sources.size(), expected.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    data::CorpusBatch batch(
        {oneSentence(cropped(sources[i]), vocab_), oneSentence(cropped(targets[i]), vocab_)});
    std::vector<float> losses, counts;
    model_->crossEntropy(batch, losses, counts);
    double want = std::stod(expected[i]);
    EXPECT_NEAR(-losses[0], want, 1e-5 * std::abs(want) + 1e-6) << "pair " << i;
    EXPECT_EQ(counts[0], cropped(targets[i]).size());
  }
}

// Each weight is held once: the graph frees what the model packed and keeps
// what it reads unpacked (embedding tables, biases, norms).
TEST_F(TransformerTest, TheGraphKeepsOnlyWhatTheModelReadsUnpacked) {
  for (const char* packed : {"F0::encoder_l1_self_Wq", "F0::decoder_l1_context_Wv",
                             "F0::decoder_l1_ffn_W1", "F0::decoder_ff_logit_out_Wt"})
    EXPECT_FALSE(graph_->hasParameter(packed)) << packed;
  for (const char* unpacked : {"F0::encoder_Wemb", "F0::decoder_Wemb", "F0::encoder_l1_self_bq",
                               "F0::decoder_ff_logit_out_b"})
    EXPECT_TRUE(graph_->hasParameter(unpacked)) << unpacked;
}

// Step-by-step decoding with cached keys and values gives the same word
// log-probabilities as scoring the whole target at once.
TEST_F(TransformerTest, IncrementalDecodingAgreesWithFullSequenceScoring) {
  Words source = vocab_->encode(" 2 25 17 26"), target = vocab_->encode(" 8 13 12 3");
  auto sourceBatch = oneSentence(source, vocab_);
  auto encoding = model_->encode(*sourceBatch);
  auto state = model_->startState(encoding, {0, 0});
  float logProb = 0;
  Word previous = Word::ZERO;
  for (size_t t = 0; t < target.size(); ++t) {
    if (t == 1) state = models::Transformer::select(state, {1});  // keep the second copy only
    Matrix logits = model_->step(state, Words(state.rows.size(), previous), nullptr);
    cpu::logSoftmaxInPlace(logits.row(0), logits.cols);
    logProb += logits.row(0)[target[t].toWordIndex()];
    previous = target[t];
  }
  data::CorpusBatch batch({sourceBatch, oneSentence(target, vocab_)});
  std::vector<float> losses, counts;
  model_->crossEntropy(batch, losses, counts);
  EXPECT_NEAR(logProb, -losses[0], 1e-5);
}

// Near-certain words: with one word's output bias raised by 16, its logit
// (17 to 24) tops the others so far at each of four steps that its
// cross-entropy (1e-8 to 4e-5) is a small difference of numbers of the
// logit's size, and the exponentials of the others are lost beside 1 in
// single precision. The loss must agree with a double-precision sum over
// the step-by-step logits.
TEST_F(TransformerTest, CrossEntropyOfNearCertainWordsKeepsItsPrecision) {
  const Word certain = Word::fromWordIndex(8);
  auto items = io::loadItems(kModelDir + "model.npz");
  for (auto& item : items) {
    if (item.name != "decoder_ff_logit_out_b") continue;
    std::vector<float> bias = item.floats();
    bias[certain.toWordIndex()] += 16.f;
    std::memcpy(item.bytes.data(), bias.data(), bias.size() * sizeof(float));
  }
  auto graph = New<ExpressionGraph>(true);
  graph->setDevice({0, DeviceType::cpu});
  graph->loadParameters(items, "F0::", "model.npz");
  models::Transformer model(options_, graph, "F0::");

  Words source = vocab_->encode(" 2 25 17 26"), target(4, certain);
  auto sourceBatch = oneSentence(source, vocab_);
  auto state = model.startState(model.encode(*sourceBatch), {0});
  double expected = 0;
  Word previous = Word::ZERO;
  for (Word word : target) {
    Matrix logits = model.step(state, {previous}, nullptr);
    const float* row = logits.row(0);
    const float top = row[word.toWordIndex()];
    double others = 0;
    for (int c = 0; c < logits.cols; ++c)
      if (c != (int)word.toWordIndex()) others += std::exp((double)row[c] - top);
    ASSERT_GT(top, 15.f);
    ASSERT_LT(others, 1e-4);  // the word is the top one and near-certain
    expected += std::log1p(others);
    previous = word;
  }
  data::CorpusBatch batch({sourceBatch, oneSentence(target, vocab_)});
  std::vector<float> losses, counts;
  model.crossEntropy(batch, losses, counts);
  EXPECT_NEAR(losses[0], expected, 1e-5 * expected);
}

// Decoder layers tied to one parameter layer compute as that layer does.
TEST_F(TransformerTest, TiedDecoderLayersShareTheirParameterLayer) {
  auto items = io::loadItems(kModelDir + "model.npz");
  auto untied = items;  // layer 2 holds copies of layer 1's parameters
  for (auto& item : untied)
    if (item.name.rfind("decoder_l2_", 0) == 0)
      for (const auto& source : items)
        if (source.name == "decoder_l1_" + item.name.substr(11)) item.bytes = source.bytes;

  auto untiedGraph = New<ExpressionGraph>(true);
  untiedGraph->setDevice({0, DeviceType::cpu});
  untiedGraph->loadParameters(untied, "F0::", "model.npz");
  models::Transformer untiedModel(options_, untiedGraph, "F0::");
  auto tiedOptions = New<Options>(options_->clone());
  tiedOptions->set("transformer-tied-layers", std::vector<int>{1, 1});
  auto tiedGraph = New<ExpressionGraph>(true);
  tiedGraph->setDevice({0, DeviceType::cpu});
  tiedGraph->loadParameters(items, "F0::", "model.npz");
  models::Transformer tiedModel(tiedOptions, tiedGraph, "F0::");

  auto source = oneSentence(vocab_->encode(" 2 25 17 26"), vocab_);
  auto tiedState = tiedModel.startState(tiedModel.encode(*source), {0});
  auto untiedState = untiedModel.startState(untiedModel.encode(*source), {0});
  Word previous = Word::ZERO;
  for (Word word : vocab_->encode(" 8 13 12 3")) {
    Matrix tiedLogits = tiedModel.step(tiedState, {previous}, nullptr);
    Matrix untiedLogits = untiedModel.step(untiedState, {previous}, nullptr);
    EXPECT_EQ(tiedLogits.data, untiedLogits.data);
    previous = word;
  }
}

}  // namespace
}  // namespace marian
