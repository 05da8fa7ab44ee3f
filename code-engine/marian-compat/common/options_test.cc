/*
 * Tests option sets from YAML text through typed reads, covering scalar typing, parsing, merging,
 * copying and the errors of bad reads. Values are typed once from their text and then converted to
 * the type asked for, so many expectations here depend on both steps.
 */
#include "common/options.h"

#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "common/logging.h"
#include "marian/throws_with.h"

namespace marian {
namespace {

Options parsed(const std::string& text) {
  Options options;
  options.parse(text);
  return options;
}

TEST(OptionsTest, ScalarsAreTypedLikeYamlThenConverted) {
  Options options = parsed(
      "yes-word: yes\nupper: TRUE\nletter: y\nhex: 0x10\noctal: 010\nquoted: '5'\n"
      "real: 0.6\ninf: .inf\nword: five\nflag: true\n");
  EXPECT_TRUE(options.get<bool>("yes-word"));
  EXPECT_TRUE(options.get<bool>("upper"));
  // A single letter stays text, whereas the word "yes" above reads as a boolean.
  EXPECT_EQ(options.get<std::string>("letter"), "y");
  EXPECT_EQ(options.get<int>("hex"), 16);
  EXPECT_EQ(options.get<int>("octal"), 8);
  // Quotes do not force text: '5' is still classified as an integer.
  EXPECT_EQ(options.get<int>("quoted"), 5);
  // The cast to int drops the fraction, so 0.6 becomes 0.
  EXPECT_EQ(options.get<int>("real"), 0);
  EXPECT_FLOAT_EQ(options.get<float>("real"), 0.6f);
  EXPECT_TRUE(std::isinf(options.get<double>("inf")));
  EXPECT_EQ(options.get<std::string>("flag"), "1");
  EXPECT_EQ(options.get<std::string>("real"), "0.600000");
  EXPECT_EQ(options.get<std::string>("word"), "five");
  EXPECT_EQ(options.get<std::vector<std::string>>("missing", {"x"}), std::vector<std::string>{"x"});
}

TEST(OptionsTest, ParseKeepsLastDuplicateAndIgnoresNonMaps) {
  Options options = parsed("models: [a]\nbeam-size: 4\nmodels:\n  - b\n");
  EXPECT_EQ(options.get<std::vector<std::string>>("models"), std::vector<std::string>{"b"});
  options.parse("");
  options.parse("just-a-scalar");
  // Neither the empty document nor the scalar root above removed the earlier options.
  EXPECT_EQ(options.get<size_t>("beam-size"), 4u);
  EXPECT_THROW(options.parse("a: [1, 2"), std::runtime_error);
}

TEST(OptionsTest, MergeOverwritesOnlyWhenAskedAndNullCountsAsPresent) {
  Options options = parsed("a: 1\nb:\n");
  options.merge(YAML::Load("a: 2\nb: 3\nc: 4\n"));
  // Without overwrite the existing 1 survives the merged 2, while the absent key c is added.
  EXPECT_EQ(options.get<int>("a"), 1);
  EXPECT_TRUE(options.has("b"));
  EXPECT_EQ(options.get<int>("c"), 4);
  options.merge(YAML::Load("a: 2\n"), true);
  EXPECT_EQ(options.get<int>("a"), 2);
  Options copy = options.clone();
  copy.set("a", 7);
  EXPECT_EQ(options.get<int>("a"), 2);
  EXPECT_EQ(copy.get<int>("a"), 7);
}

TEST(OptionsTest, HasAndNotEmpty) {
  Options options = parsed("list: []\nfull: [1]\ntext: ''\nnumber: 0\nword: hard\nnothing:\n");
  EXPECT_FALSE(options.hasAndNotEmpty("absent"));
  EXPECT_FALSE(options.hasAndNotEmpty("list"));
  EXPECT_TRUE(options.hasAndNotEmpty("full"));
  EXPECT_FALSE(options.hasAndNotEmpty("text"));
  // Zero counts as a value; only sequences and text can be empty.
  EXPECT_TRUE(options.hasAndNotEmpty("number"));
  EXPECT_TRUE(options.hasAndNotEmpty("word"));
  EXPECT_TRUE(marian_testing::ThrowsWith<InputError>([&] { options.hasAndNotEmpty("nothing"); },
                                                     "Wrong node type"));
}

TEST(OptionsTest, BadReadsThrowWithMarianMessages) {
  Options options =
      parsed("beam-size: five\nn-best: t\ndevices: 0\nlist: [1]\nempty:\nbig: 1.0e+30\n");
  // "t" is a single letter and so text, which does not convert to bool. The default "x" does not
  // help "empty", because a key with a null value counts as present.
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[&] { options.get<size_t>("mini-batch"); }, "Required option 'mini-batch' has not been set"},
      {[&] { options.get<size_t>("beam-size"); }, "Not implemented"},
      {[&] { options.get<bool>("n-best"); }, "Not implemented"},
      {[&] { options.get<std::vector<std::string>>("devices"); }, "Node is not a sequence node"},
      {[&] { options.get<int>("list"); }, "Node is not a scalar node"},
      {[&] { options.get<std::string>("empty", "x"); }, "Node is not a scalar node"},
      {[&] { options.get<int>("big"); }, "Number 1e+30 is out of range"},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(marian_testing::ThrowsWith<InputError>(c.first, c.second));
  // The same 1e30 that is out of range for int is accepted for float.
  EXPECT_EQ(options.get<float>("big"), 1.0e+30f);
}

}  // namespace
}  // namespace marian
