#include "data/text_input.h"

#include <fstream>

#include <gtest/gtest.h>

namespace marian {
namespace data {
namespace {

Ptr<Vocab> smallVocab() {
  std::string path = testing::TempDir() + "text-input.yml";
  std::ofstream(path) << "</s>: 0\n<unk>: 1\na: 2\nb: 3\nc: 4\n";
  auto vocab = New<Vocab>(New<Options>(), 0);
  vocab->load(path);
  return vocab;
}

TEST(TextInputTest, ReadsLinesAndBatchesThemTimeMajor) {
  auto vocab = smallVocab();
  auto options = New<Options>();
  options->parse("inference: true\n");
  auto input = New<TextInput>(std::vector<std::string>{"a b\r\nc\n\n", "c\na a a\nb\n"},
                              std::vector<Ptr<Vocab>>{vocab, vocab}, options);
  std::vector<SentenceTuple> samples;
  for (auto it = input->begin(); it != input->end(); ++it) samples.push_back(*it);
  ASSERT_EQ(samples.size(), 3u);  // the final line feed adds no sentence
  EXPECT_EQ(samples[2].getId(), 2u);
  EXPECT_EQ(samples[0][0].size(), 3u);  // "a b" + end of sentence, CR dropped
  EXPECT_EQ(samples[2][0].size(), 1u);  // the empty line is just end of sentence

  auto batch = input->toBatch({samples[1], samples[0]});
  EXPECT_EQ(batch->getSentenceIds(), (std::vector<size_t>{1, 0}));
  const SubBatch& source = *(*batch)[0];
  ASSERT_EQ(source.batchWidth(), 3u);
  std::vector<WordIndex> words;
  for (Word w : source.data()) words.push_back(w.toWordIndex());
  // sentence 1 "c </s>" and sentence 0 "a b </s>", position k of sentence i at k*2+i
  EXPECT_EQ(words, (std::vector<WordIndex>{4, 2, 0, 3, 0, 0}));
  EXPECT_EQ(source.mask(), (std::vector<float>{1, 1, 1, 1, 0, 1}));
  EXPECT_EQ(source.batchWords(), 5u);
  EXPECT_EQ(batch->words(-1), 6u);
  EXPECT_EQ(batch->widthTrg(), 4u);

  auto halves = batch->split(2);
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[1]->getSentenceIds(), std::vector<size_t>{0});
  EXPECT_EQ(halves[0]->width(), 2u);  // trimmed to its own sentence
}

TEST(TextInputTest, EmptyTextHasNoSamples) {
  auto vocab = smallVocab();
  TextInput input({""}, {vocab}, New<Options>());
  EXPECT_TRUE(input.begin() == input.end());
}

}  // namespace
}  // namespace data
}  // namespace marian
