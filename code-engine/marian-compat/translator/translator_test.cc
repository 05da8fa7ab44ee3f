/*
 * Runs the whole translation service on small fixture models and compares its text with stored
 * listings, with literal expected lines or with a second service. Options come from
 * directoryOptions(), where a test changes settings through the overrides text or by a later
 * parse() on the result. The service clones its options when it is built, so every variation needs
 * a service of its own. The last test separates option errors raised by construction from those
 * raised by run().
 */
#include "translator/translator.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "common/utils.h"
#include "marian/numeric_text.h"
#include "marian/throws_with.h"
#include "translator/beam_search.h"

namespace marian {
namespace {

const std::string kFixtures = std::string(ORVANE_SHARED_DIR) + "/fixtures/marian-generated/";

// Binary mode keeps line feeds as stored. A file that cannot be opened reads as an empty text, so
// the failure shows up later, in the parse or the comparison.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The option text the code engine builds for a translation directory, with
// `overrides` placed after the directory's own options.
Ptr<Options> directoryOptions(const std::string& kind, const std::string& overrides) {
  std::string dir = kFixtures + "root/export/" + kind + "/";
  auto options = New<Options>();
  // The overrides are pasted directly before "models:", so a non-empty text must end with a line
  // feed. One vocabulary file serves as both source and target.
  options->parse(readFile(dir + "config.yml") + overrides + "models:\n  - " + dir +
                 "model.npz\nvocabs:\n  - " + dir + "exposed_vocab.yml\n  - " + dir +
                 "exposed_vocab.yml\n");
  return options;
}

TEST(TranslateServiceTest, ReproducesTheRealServiceOutputs) {
  std::string input = readFile(kFixtures + "inputs/service-input.txt");
  for (const char* kind : {"auto-style/java", "transcript-parser/default"}) {
    SCOPED_TRACE(kind);
    TranslateService<BeamSearch> service(directoryOptions(kind, ""));
    // The kind has a slash but the output file name a dash: "auto-style/java" reads
    // service-auto-style-java.txt. Wrapping one side in std::string makes this compare characters,
    // not pointers.
    std::string expected =
        readFile(kFixtures + "outputs/service-" +
                 std::string(kind == std::string("auto-style/java") ? "auto-style-java"
                                                                    : "transcript-parser-default") +
                 ".txt");
    EXPECT_TRUE(orvane_testing::TextsAgree(service.run(input), expected));
  }
}

// One stored listing, the model directory it came from and the option lines that differ from that
// directory's own; empty overrides run the directory as it is.
struct DecoderCase {
  const char* output;
  const char* kind;
  const char* overrides;
};

// All nine listings of the real decoder for the same model: the directories'
// own options and variations of them. The decoder ends every sentence with a
// line feed.
TEST(TranslateServiceTest, ReproducesTheRealDecoderListings) {
  const DecoderCase cases[] = {
      {"decoder-nbest-wordscores.txt", "auto-style/java", ""},
      {"decoder-nbest-alignment-hard.txt", "transcript-parser/default", ""},
      {"decoder-nbest-alignment-soft.txt", "transcript-parser/default", "alignment: soft\n"},
      {"decoder-nbest-alignment-0.2.txt", "transcript-parser/default", "alignment: 0.2\n"},
      {"decoder-nbest-alignment-hard-wordscores.txt", "transcript-parser/default",
       "word-scores: true\n"},
      {"decoder-nbest-wordscores-maxlenfactor0.5.txt", "auto-style/java",
       "max-length-factor: 0.5\n"},
      {"decoder-nbest-wordscores-norm0-wp0.5.txt", "auto-style/java",
       "normalize: 0\nword-penalty: 0.5\n"},
      {"decoder-1best.txt", "auto-style/java", "n-best: false\nword-scores: false\n"},
      {"decoder-1best-wordscores-alignment-hard.txt", "transcript-parser/default",
       "n-best: false\nword-scores: true\n"},
  };
  std::string input = readFile(kFixtures + "inputs/decoder-input.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    TranslateService<BeamSearch> service(directoryOptions(c.kind, c.overrides));
    // run() puts no line feed after the last line, so one is added to match the listing.
    EXPECT_TRUE(orvane_testing::TextsAgree(service.run(input) + "\n",
                                           readFile(kFixtures + "outputs/" + c.output)));
  }
}

// `listing` with the words of field `field` of every line in reverse order.
std::string withReversedField(const std::string& listing, size_t field) {
  std::vector<std::string> lines = utils::split(listing, "\n", true);
  for (auto& line : lines) {
    std::vector<std::string> fields = utils::split(line, " ||| ", true);
    // With field 1, "0 ||| 27 39 25 ||| 0-0" becomes "0 ||| 25 39 27 ||| 0-0". A line with too few
    // fields makes at() throw, which fails the test.
    std::vector<std::string> words = utils::split(fields.at(field), " ");
    std::reverse(words.begin(), words.end());
    fields[field] = utils::join(words, " ");
    line = utils::join(fields, " ||| ");
  }
  return utils::join(lines, "\n");
}

// A right-left model's output is printed in reading order: only the words
// turn round; word scores, alignment and scores stay in decoding order.
TEST(TranslateServiceTest, RightLeftReversesOnlyThePrintedWords) {
  // N-best lines start with the sentence number, which puts the words in field 1; best-only lines
  // start with the words, in field 0.
  const struct {
    const char* output;
    const char* overrides;
    size_t wordsField;
  } cases[] = {
      {"decoder-nbest-alignment-hard-wordscores.txt", "word-scores: true\n", 1},
      {"decoder-1best-wordscores-alignment-hard.txt", "n-best: false\nword-scores: true\n", 0},
  };
  std::string input = readFile(kFixtures + "inputs/decoder-input.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    TranslateService<BeamSearch> service(directoryOptions(
        "transcript-parser/default", std::string(c.overrides) + "right-left: true\n"));
    std::string expected = readFile(kFixtures + "outputs/" + c.output);
    expected.pop_back();  // the decoder's final line feed
    EXPECT_TRUE(
        orvane_testing::TextsAgree(service.run(input), withReversedField(expected, c.wordsField)));
  }
}

// Two half-weighted copies of one model translate as the model alone, with
// one breakdown score per copy.
TEST(TranslateServiceTest, EnsemblesSumWeightedScores) {
  std::string dir = kFixtures + "root/export/auto-style/java/";
  auto single = directoryOptions("auto-style/java", "n-best: false\nword-scores: false\n");
  auto ensemble = directoryOptions("auto-style/java", "");
  // This second parse replaces the single model set by directoryOptions().
  ensemble->parse("models: [" + dir + "model.npz, " + dir + "model.npz]\nweights: [0.5, 0.5]\n");
  std::string input = " 9 39 27\n 25 17 26";
  std::string listing = TranslateService<BeamSearch>(ensemble).run(input);
  // Only the first line, the top hypothesis of sentence 0, is checked. Its word scores add up to
  // -0.65786, and so does 0.5 * F0 + 0.5 * F1, up to rounding.
  EXPECT_TRUE(orvane_testing::TextsAgree(
      listing.substr(0, listing.find('\n')),
      "0 ||| 27 39 25 ||| WordScores= -0.01249 -0.45716 -0.18038 -0.00783 ||| F0= -0.657854 "
      "F1= -0.657854 ||| -0.286347"));
  EXPECT_EQ(TranslateService<BeamSearch>(single).run(input), "27 39 25\n8 12");
}

// Workers on several devices, reading the models loaded once, list exactly
// what one worker lists, for one model and for an ensemble.
TEST(TranslateServiceTest, DevicesSharingTheModelsTranslateAsOneDevice) {
  std::string dir = kFixtures + "root/export/auto-style/java/";
  std::string input = readFile(kFixtures + "inputs/service-input.txt");
  // The empty text leaves the directory's single model in place; the other names the same file
  // twice.
  for (const std::string& models :
       {std::string(), "models: [" + dir + "model.npz, " + dir + "model.npz]\n"}) {
    SCOPED_TRACE(models);
    auto oneDevice = directoryOptions("auto-style/java", "");
    auto threeDevices = directoryOptions("auto-style/java", "cpu-threads: 3\n");
    oneDevice->parse(models);
    threeDevices->parse(models);
    // Compared exactly, digit for digit. Batches may finish in any order on three workers, but
    // run() stores results by line number, so the order of lines must not change.
    EXPECT_EQ(TranslateService<BeamSearch>(threeDevices).run(input),
              TranslateService<BeamSearch>(oneDevice).run(input));
  }
}

TEST(TranslateServiceTest, EmptyTextGivesNoOutput) {
  TranslateService<BeamSearch> service(directoryOptions("auto-style/java", ""));
  // Without results run() sizes its list to 0 instead of last id + 1, and joining nothing gives
  // the empty text.
  EXPECT_EQ(service.run(""), "");
}

TEST(TranslateServiceTest, MissingOrInvalidRunOptionsThrow) {
  // Construction succeeds, because the alignment is only checked by the OutputPrinter that run()
  // creates. "word" is neither a known name nor a number, so its threshold is 0 and it is
  // rejected.
  TranslateService<BeamSearch> words(directoryOptions("auto-style/java", "alignment: word\n"));
  EXPECT_TRUE(marian_testing::ThrowsWith<InputError>([&] { words.run(" 25 17 26"); },
                                                     "Unrecognized word alignment type"));
  auto options = directoryOptions("auto-style/java", "");
  // A list where a single value is expected; this too passes construction and fails in run().
  options->parse("n-best: [true]\n");
  TranslateService<BeamSearch> broken(options);
  EXPECT_TRUE(marian_testing::ThrowsWith<InputError>([&] { broken.run(" 25 17 26"); },
                                                     "Node is not a scalar node"));
  // Starts from fresh options, so the broken "n-best" can't be the cause of the next error.
  options = directoryOptions("auto-style/java", "");
  options->parse("precision: [float16]\n");
  // The precision is read while the graphs are set up, so construction itself throws. The braces
  // matter: with parentheses the statement would declare a new variable called options.
  EXPECT_TRUE(marian_testing::ThrowsWith<InputError>([&] { TranslateService<BeamSearch>{options}; },
                                                     "Precision float16 is not supported"));
}

}  // namespace
}  // namespace marian
