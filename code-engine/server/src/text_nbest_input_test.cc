/*
 * Runs the n-best reader from input strings to samples and batches, and compares the results as
 * plain word ids. The fixture writes a small vocabulary to a temporary file, loads it for each
 * test and uses it for both the source and the candidate side, so a letter has the same id on
 * either side. Its samples() helper builds a new input from option text, drains it through the
 * iterators and leaves it in input_, where a test can go on to query or batch with it. Malformed
 * input is checked as process death or as an exception, depending on how the reader reports it.
 */
#include "text_nbest_input.h"

#include <gtest/gtest.h>

#include "marian/throws_with.h"
#include "temporary_file.h"

namespace marian {
namespace data {
namespace {

// Words a..e have the ids 2..6; 0 is the end of sentence.
class TextNBestInputTest : public testing::Test {
 protected:
  // The file is created in the initializer list, so it exists before the body loads the vocabulary
  // from it.
  TextNBestInputTest()
      : vocabularyFile_("</s>: 0\n<unk>: 1\na: 2\nb: 3\nc: 4\nd: 5\ne: 6\n", ".yml") {
    vocabulary_ = New<Vocab>(New<Options>(), 0);
    vocabulary_->load(vocabularyFile_.path());
  }

  // Every sample of the n-best text over the source text, as word ids.
  std::vector<SentenceTuple> samples(const std::string& source, const std::string& nbest,
                                     const std::string& lengthOptions) {
    // The length options are appended as further YAML lines, so a caller can leave one out to see
    // the reader's constructor refuse it.
    auto options = New<Options>();
    options->parse("inference: true\n" + lengthOptions);
    // The n-best text must come last: the reader takes the last text for candidates and the ones
    // before it for sources.
    input_ = New<TextNBestInput>(std::vector<std::string>{source, nbest},
                                 std::vector<Ptr<Vocab>>{vocabulary_, vocabulary_}, options);
    std::vector<SentenceTuple> all;
    // The input can be read only once. The samples are copied into the vector, so they outlast the
    // iterator, while input_ is left exhausted.
    for (auto it = input_->begin(); it != input_->end(); ++it) all.push_back(*it);
    return all;
  }

  static std::vector<WordIndex> ids(const Words& words) {
    std::vector<WordIndex> out;
    for (Word word : words) out.push_back(word.toWordIndex());
    return out;
  }

  code_engine_testing::TemporaryFile vocabularyFile_;
  Ptr<Vocab> vocabulary_;
  Ptr<TextNBestInput> input_;
};

// Far above the longest side in these tests, so no line is skipped for its length.
const char kNoLimit[] = "max-length: 100\nmax-length-crop: false\n";

TEST_F(TextNBestInputTest, PairsCandidatesWithTheirSourceLines) {
  // Both lines numbered 0 pair with "a", and number 1 moves on to "b". The carriage return falls
  // in the last field, after the candidate, so it does not reach the words.
  auto all = samples("a\nb", "0 ||| c ||| 0 ||| 0 \n0 ||| d ||| 0 ||| 0 \r\n1 ||| e ||| 0 ||| 0 ",
                     kNoLimit);
  ASSERT_EQ(all.size(), 3u);
  // Each entry holds the source ids, then the candidate ids: {2, 0} is "a" and the end of
  // sentence.
  const std::vector<std::vector<WordIndex>> expected[] = {
      {{2, 0}, {4, 0}}, {{2, 0}, {5, 0}}, {{3, 0}, {6, 0}}};
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].getId(), i);
    ASSERT_EQ(all[i].size(), 2u);
    EXPECT_EQ(ids(all[i][0]), expected[i][0]) << i;
    EXPECT_EQ(ids(all[i][1]), expected[i][1]) << i;
  }
}

TEST_F(TextNBestInputTest, NumbersOnlyTellWhenToTakeTheNextSourceLine) {
  // A jump from 0 to 7 takes only the next line; a smaller number (3) and an
  // equal one keep the current line; lines written with spaces around the
  // fields, as the rescoring handler joins them, read the same.
  auto all = samples("a \n b \n c",
                     "0 ||| d ||| 0 ||| 0 \n 7 ||| d ||| 0 ||| 0 \n 3 ||| e ||| x ||| y \n"
                     " 3 |||  e ||| 0 ||| 0 \n 8 ||| d ||| 0 ||| 0 ",
                     kNoLimit);
  ASSERT_EQ(all.size(), 5u);
  // 0 takes "a" (2), 7 takes "b" (3), both lines numbered 3 stay on "b", and 8 takes "c" (4).
  const WordIndex sources[] = {2, 3, 3, 3, 4};
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(ids(all[i][0]), (std::vector<WordIndex>{sources[i], 0})) << i;
  EXPECT_EQ(ids(all[3][1]), (std::vector<WordIndex>{6, 0}));
}

TEST_F(TextNBestInputTest, OverlongSidesAreSkippedOrCropped) {
  const std::string nbest = "0 ||| a ||| 0 ||| 0 \n0 ||| a b c ||| 0 ||| 0 \n0 ||| b ||| 0 ||| 0 ";
  // "a b c" is four words with the end of sentence: skipped, and the next
  // sample keeps the id of its own line.
  auto skipped = samples("d", nbest, "max-length: 3\nmax-length-crop: false\n");
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0].getId(), 0u);
  EXPECT_EQ(skipped[1].getId(), 2u);

  auto cropped = samples("d", nbest, "max-length: 3\nmax-length-crop: true\n");
  ASSERT_EQ(cropped.size(), 3u);
  // Uncropped this side would be {2, 3, 4, 0}. Cropping to three words gives up "c" so that the
  // end of sentence still fits.
  EXPECT_EQ(ids(cropped[1][1]), (std::vector<WordIndex>{2, 3, 0}));

  // An overlong source skips every candidate of its sentence.
  auto longSource = samples("a b c\nd", nbest + "\n1 ||| e ||| 0 ||| 0 ",
                            "max-length: 3\nmax-length-crop: false\n");
  ASSERT_EQ(longSource.size(), 1u);
  EXPECT_EQ(longSource[0].getId(), 3u);
}

TEST_F(TextNBestInputTest, EmptyNBestTextHasNoSamples) {
  EXPECT_TRUE(samples("a", "", kNoLimit).empty());
  EXPECT_TRUE(input_->begin() == input_->end());
}

TEST_F(TextNBestInputTest, BatchesAreTimeMajorPerStream) {
  auto all = samples("a\nb c", "0 ||| d ||| 0 ||| 0 \n1 ||| e a b ||| 0 ||| 0 ", kNoLimit);
  auto batch = input_->toBatch(all);
  EXPECT_EQ(batch->getSentenceIds(), (std::vector<size_t>{0, 1}));
  const SubBatch& target = *(*batch)[1];
  ASSERT_EQ(target.batchWidth(), 4u);
  // With two samples, word k of sample i is at 2k + i. "d" fills indexes 0 and 2, and its padding
  // is at 4 and 6; "e a b" takes the odd indexes. Padding and end of sentence are both 0 here, so
  // only the mask tells them apart.
  EXPECT_EQ(ids(target.data()), (std::vector<WordIndex>{5, 6, 0, 2, 0, 3, 0, 0}));
  EXPECT_EQ(target.mask(), (std::vector<float>{1, 1, 1, 1, 0, 1, 0, 1}));
  // Counts unmasked words only: 2 for "d" and 4 for "e a b", each with its end of sentence.
  EXPECT_EQ(target.batchWords(), 6u);
  EXPECT_EQ((*batch)[0]->batchWords(), 5u);
}

TEST_F(TextNBestInputTest, MalformedInputAborts) {
  // The expected text is a regular expression, hence the escaped bars and brackets.
  EXPECT_DEATH(samples("a", "0 ||| a ||| 1", kNoLimit),
               "Too few fields \\(3\\) in line \"0 \\|\\|\\| a \\|\\|\\| 1\", is this a correct "
               "n-best list\\?");
  // Number 1 asks for a second source line, and the source has one.
  EXPECT_DEATH(samples("a", "0 ||| a ||| 0 ||| 0 \n1 ||| b ||| 0 ||| 0 ", kNoLimit),
               "Too few lines in input 0");
  EXPECT_TRUE(marian_testing::ThrowsWith<marian::InputError>(
      [&] { samples("a", "0 ||| a ||| 0 ||| 0 ", "max-length: 5\n"); },
      "Required option 'max-length-crop' has not been set"));
  // The n-best text is empty, so the abort does not depend on reading a line.
  EXPECT_DEATH(samples("a", "", "max-length: 0\nmax-length-crop: true\n"),
               "'max-length' must be at least 1");
}

TEST(NBestFieldsTest, NumberAndCandidateOfALine) {
  EXPECT_EQ(numFromNbest(" 12 |||  5 7 ||| 0 ||| 0 "), 12);
  EXPECT_EQ(lineFromNbest(" 12 |||  5 7 ||| 0 ||| 0 "), " 5 7");
  // Three separators back to back make four fields, the last three empty, which is just enough for
  // a valid line.
  EXPECT_EQ(lineFromNbest("3 |||  |||  ||| "), "");
  EXPECT_THROW(numFromNbest("x ||| a ||| 0 ||| 0"), std::invalid_argument);
}

}  // namespace
}  // namespace data
}  // namespace marian
