/*
 * Scores stored sentence pairs with a loaded model on the CPU and compares the results with
 * recorded scores. The fixture fills the options and loads vocabulary and model into one graph;
 * scores() then sends cropped line pairs through the batch generator, queues the loss, runs the
 * graph and reads the values back. Results are keyed by sentence id, so batch order does not
 * matter. Further tests look at word counts, shared parameters and refused options.
 */
#include "rescorer/rescorer.h"

#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "data/batch_generator.h"
#include "data/text_input.h"
#include "marian/throws_with.h"

namespace marian {
namespace {

const std::string kFixtures = std::string(ORVANE_SHARED_DIR) + "/fixtures/marian-generated/";
const std::string kModelDir = kFixtures + "root/export/contextual-language-model/java/";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Line pairs cropped to "max-length" words, the last made end-of-sentence.
class CroppedPairs : public data::TextInput {
public:
  // vocabs goes to the base class unmoved because eos_ still reads it; the first vocabulary's
  // end-of-sentence id serves both sides.
  CroppedPairs(std::vector<std::string> texts, std::vector<Ptr<Vocab>> vocabs, Ptr<Options> options)
      : TextInput(std::move(texts), vocabs, options),
        maxLength_(options->get<size_t>("max-length")),
        eos_(vocabs[0]->getEosId()) {}

  Sample next() override {
    Sample sample = TextInput::next();
    Sample cropped(sample.getId());
    for (Words words : sample) {
      // With a limit of 5, a 7-word line keeps its first four words and gets end of sentence as
      // the fifth; a line of exactly 5 is left alone.
      if (words.size() > maxLength_) {
        words.resize(maxLength_);
        words.back() = eos_;
      }
      cropped.push_back(words);
    }
    return cropped;
  }

private:
  size_t maxLength_;
  Word eos_;
};

class RescorerTest : public testing::Test {
protected:
  void SetUp() override {
    options_->parse(readFile(kModelDir + "config.yml") + "vocabs: [" + kModelDir +
                    "exposed_vocab.yml, " + kModelDir + "exposed_vocab.yml]\n");
    // Must come before the Rescorer is made, whose constructor checks cost-type.
    options_->set("inference", true, "shuffle", "none", "cost-type", "ce-rescore");
    vocab_->load(kModelDir + "exposed_vocab.yml", 40);
    graph_->setDevice({0, DeviceType::cpu});
    rescorer_ = std::make_unique<Rescorer>(options_);
    rescorer_->load(graph_, kModelDir + "model.npz");
  }

  // -loss per sample id over the fixture pairs, batched as configured.
  std::map<size_t, float> scores() {
    auto input =
        New<CroppedPairs>(std::vector<std::string>{readFile(kFixtures + "inputs/scorer-plain.src"),
                                                   readFile(kFixtures + "inputs/scorer-plain.trg")},
                          std::vector<Ptr<Vocab>>{vocab_, vocab_}, options_);
    data::BatchGenerator<CroppedPairs> batches(input, options_);
    batches.prepare();
    std::map<size_t, float> result;
    for (auto batch : batches) {
      auto loss = rescorer_->build(graph_, batch);
      graph_->forward();
      std::vector<float> values;
      loss->loss(values);
      // Sorting may put pair 5 in row 0, so the row index is mapped back through the batch's ids;
      // the sign turns a cross-entropy of 12.5 into a score of -12.5.
      for (size_t i = 0; i < values.size(); ++i) result[batch->getSentenceIds()[i]] = -values[i];
    }
    return result;
  }

  // Declared before vocab_, whose initializer uses it.
  Ptr<Options> options_ = New<Options>();
  Ptr<Vocab> vocab_ = New<Vocab>(options_, 0);
  Ptr<ExpressionGraph> graph_ = New<ExpressionGraph>(true);
  std::unique_ptr<Rescorer> rescorer_;
};

TEST_F(RescorerTest, ReproducesTheRealScorerInEveryBatching) {
  struct Batching {
    const char* options;
    const char* expected;
  };
  for (const Batching& batching :
       {Batching{"mini-batch: 8\nmaxi-batch: 10\nmaxi-batch-sort: trg\n", "scorer-plain-crop.txt"},
        Batching{"mini-batch: 1\nmaxi-batch: 1\nmaxi-batch-sort: none\n",
                 "scorer-plain-crop-minibatch1.txt"},
        Batching{"mini-batch: 3\nmaxi-batch: 2\nmaxi-batch-sort: src\nmini-batch-words: 9\n",
                 "scorer-plain-crop.txt"}}) {
    SCOPED_TRACE(batching.options);
    // Keys from earlier cases stay in options_, so each case sets the same three again;
    // mini-batch-words appears only in the last case and so reaches no other.
    options_->parse(batching.options);
    auto result = scores();
    std::ifstream expected(kFixtures + "outputs/" + batching.expected);
    size_t id = 0;
    for (std::string line; std::getline(expected, line); ++id) {
      ASSERT_TRUE(result.count(id));
      double want = std::stod(line);
      // For an expected -50 the allowed gap is about 5e-4; the constant term covers scores near
      // zero.
      EXPECT_NEAR(result[id], want, 1e-5 * std::abs(want) + 1e-6) << "pair " << id;
    }
    // Together with the id check above, this rules out extra scores as well as missing ones.
    EXPECT_EQ(result.size(), id);
  }
}

TEST_F(RescorerTest, CountsIncludeTheEndOfSentence) {
  auto source = New<data::TextInput>(std::vector<std::string>{" 2 25\n 4\n", " 8 13 12\n\n"},
                                     std::vector<Ptr<Vocab>>{vocab_, vocab_}, options_);
  auto batch = source->toBatch({source->next(), source->next()});
  auto loss = rescorer_->build(graph_, batch);
  graph_->forward();
  std::vector<int> counts;
  loss->count(counts);
  // Three target words plus end of sentence make 4, and the empty second target leaves the end
  // marker alone, 1; the source lengths play no part.
  EXPECT_EQ(counts, (std::vector<int>{4, 1}));
  EXPECT_EQ(loss->size(), 2u);
}

// A rescorer sharing a loaded one reads the same parameter storage and,
// scoring on its own graph while the loaded one scores, gives the same
// scores.
TEST_F(RescorerTest, SharingRescorerReadsTheLoadedParametersAndScoresAlike) {
  auto otherGraph = New<ExpressionGraph>(true);
  Rescorer sharing(options_);
  sharing.share(otherGraph, *rescorer_);
  // Comparing addresses, not values, tells shared storage from an equal copy.
  EXPECT_EQ(&otherGraph->param("encoder_Wemb", 40, 32), &graph_->param("encoder_Wemb", 40, 32));

  auto source = New<data::TextInput>(std::vector<std::string>{" 2 25 17\n 4\n", " 8 13\n 9\n"},
                                     std::vector<Ptr<Vocab>>{vocab_, vocab_}, options_);
  auto batch = source->toBatch({source->next(), source->next()});
  std::vector<float> loaded, shared;
  std::thread other([&] {
    auto loss = sharing.build(otherGraph, batch);
    otherGraph->forward();
    loss->loss(shared);
  });
  auto loss = rescorer_->build(graph_, batch);
  graph_->forward();
  loss->loss(loaded);
  // shared is written by the other thread, so it may be read only after the join.
  other.join();
  EXPECT_EQ(shared, loaded);
  EXPECT_EQ(loaded.size(), 2u);
}

// The cost type is refused in the constructor but the model type only in load(), which is why the
// second rescorer is built outside the checked call.
TEST(RescorerOptionsTest, OnlyCeRescoreIsOffered) {
  auto options = New<Options>();
  options->parse("type: transformer\ninference: true\ncost-type: ce-mean\n");
  EXPECT_TRUE(marian_testing::ThrowsWith<InputError>(
      [&] { Rescorer rescorer(options); }, "Cost type 'ce-mean' is not supported for scoring"));
  options->parse("cost-type: ce-rescore\n");
  options->set("type", std::string("s2s"));
  Rescorer rescorer(options);
  auto graph = New<ExpressionGraph>(true);
  EXPECT_TRUE(marian_testing::ThrowsWith<InputError>(
      [&] { rescorer.load(graph, kModelDir + "model.npz"); }, "Model type 's2s' is not supported"));
}

}  // namespace
}  // namespace marian
