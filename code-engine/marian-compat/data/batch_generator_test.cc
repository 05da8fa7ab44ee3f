#include "data/batch_generator.h"

#include <fstream>

#include <gtest/gtest.h>

#include "data/text_input.h"
#include "marian/throws_with.h"

namespace marian {
namespace data {
namespace {

// Batches of the lines "a", "a a", ..., with `batching` options, as lists of
// sentence ids.
std::vector<std::vector<size_t>> batchIds(const std::string& text, const std::string& batching) {
  std::string path = testing::TempDir() + "generator.yml";
  std::ofstream(path) << "</s>: 0\n<unk>: 1\na: 2\n";
  auto options = New<Options>();
  options->parse("shuffle: none\n" + batching);
  auto vocab = New<Vocab>(options, 0);
  vocab->load(path);
  auto input =
      New<TextInput>(std::vector<std::string>{text}, std::vector<Ptr<Vocab>>{vocab}, options);
  BatchGenerator<TextInput> generator(input, options);
  generator.prepare();
  std::vector<std::vector<size_t>> ids;
  for (auto batch : generator) ids.push_back(batch->getSentenceIds());
  return ids;
}

TEST(BatchGeneratorTest, SwathsAreSortedLargestFirstAndCutIntoBatches) {
  typedef std::vector<std::vector<size_t>> Ids;
  // lengths with end of sentence: 2 4 3 5 2
  const std::string text = "a\na a a\na a\na a a a\na\n";
  EXPECT_EQ(batchIds(text, "mini-batch: 2\nmaxi-batch: 1\n"), (Ids{{1, 0}, {3, 2}, {4}}));
  EXPECT_EQ(batchIds(text, "mini-batch: 2\nmaxi-batch: 3\nmaxi-batch-sort: src\n"),
            (Ids{{3, 1}, {2, 0}, {4}}));
  EXPECT_EQ(batchIds(text, "mini-batch: 2\nmaxi-batch: 3\nmaxi-batch-sort: none\n"),
            (Ids{{4, 3}, {2, 1}, {0}}));
  // words of the first stream: a batch closes once they exceed 5
  EXPECT_EQ(batchIds(text,
                     "mini-batch: 1\nmaxi-batch: 5\nmaxi-batch-sort: trg\n"
                     "mini-batch-words: 5\n"),
            (Ids{{3, 1}, {2, 0, 4}}));
  EXPECT_TRUE(batchIds("", "mini-batch: 2\nmaxi-batch: 2\n").empty());
}

// The batch sizes are read on the generator's worker, the order on the
// caller's thread.
TEST(BatchGeneratorDeathTest, ShuffleAndBatchSizesAreRequired) {
  EXPECT_DEATH(batchIds("a\n", "mini-batch: 1\n"), "Required option 'maxi-batch' has not been set");
  auto options = New<Options>();
  auto input = New<TextInput>(std::vector<std::string>{}, std::vector<Ptr<Vocab>>{}, options);
  EXPECT_TRUE(
      marian_testing::ThrowsWith<InputError>([&] { BatchGenerator<TextInput>(input, options); },
                                             "Required option 'shuffle' has not been set"));
}

}  // namespace
}  // namespace data
}  // namespace marian
