/*
 * Checks option sets from YAML text through to typed reads. The cases build a set with parsed(),
 * then read it through get, has or hasAndNotEmpty, some after a merge or a change to a clone.
 * Failed reads end the process, so those are run as death tests.
 */
#include "common/options.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(options.get<std::string>("letter"), "y");
  // Integers are decoded with base detection, so the prefix 0x means hexadecimal and a leading 0
  // means octal.
  EXPECT_EQ(options.get<int>("hex"), 16);
  EXPECT_EQ(options.get<int>("octal"), 8);
  // Classification looks at the scalar's text without its quotes, so '5' is an integer.
  EXPECT_EQ(options.get<int>("quoted"), 5);
  // The value is classified as a double, and the cast to int truncates 0.6 to 0.
  EXPECT_EQ(options.get<int>("real"), 0);
  EXPECT_FLOAT_EQ(options.get<float>("real"), 0.6f);
  EXPECT_TRUE(std::isinf(options.get<double>("inf")));
  // The text is made from the classified value, not from the source word: true becomes "1", and a
  // real gets six decimals.
  EXPECT_EQ(options.get<std::string>("flag"), "1");
  EXPECT_EQ(options.get<std::string>("real"), "0.600000");
  EXPECT_EQ(options.get<std::string>("word"), "five");
  EXPECT_EQ(options.get<std::vector<std::string>>("missing", {"x"}), std::vector<std::string>{"x"});
}

TEST(OptionsTest, ParseKeepsLastDuplicateAndIgnoresNonMaps) {
  // Both "models" pairs are visited in document order, so [b] is assigned over [a].
  Options options = parsed("models: [a]\nbeam-size: 4\nmodels:\n  - b\n");
  EXPECT_EQ(options.get<std::vector<std::string>>("models"), std::vector<std::string>{"b"});
  // Neither text has a map at its root, so parse returns early and earlier options stay.
  options.parse("");
  options.parse("just-a-scalar");
  EXPECT_EQ(options.get<size_t>("beam-size"), 4u);
  EXPECT_THROW(options.parse("a: [1, 2"), std::runtime_error);
}

TEST(OptionsTest, MergeOverwritesOnlyWhenAskedAndNullCountsAsPresent) {
  // "b" has a null value but is defined, so the merge below does not replace it with 3.
  Options options = parsed("a: 1\nb:\n");
  options.merge(YAML::Load("a: 2\nb: 3\nc: 4\n"));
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
  // A number is never empty, even when it is 0.
  EXPECT_TRUE(options.hasAndNotEmpty("number"));
  EXPECT_TRUE(options.hasAndNotEmpty("word"));
  EXPECT_DEATH(options.hasAndNotEmpty("nothing"), "Wrong node type");
}

TEST(OptionsDeathTest, BadReadsAbortWithMarianMessages) {
  Options options = parsed("beam-size: five\nn-best: t\ndevices: 0\nlist: [1]\nempty:\n");
  EXPECT_DEATH(options.get<size_t>("mini-batch"),
               "Error: Required option 'mini-batch' has not been set\n.*Error: Aborted from");
  EXPECT_DEATH(options.get<size_t>("beam-size"), "Not implemented");
  // The single letter stays text instead of becoming a boolean, and text does not convert to bool.
  EXPECT_DEATH(options.get<bool>("n-best"), "Not implemented");
  EXPECT_DEATH(options.get<std::vector<std::string>>("devices"), "Node is not a sequence node");
  EXPECT_DEATH(options.get<int>("list"), "Node is not a scalar node");
  // The default applies only to an absent key; this one is present with a null value, so
  // conversion aborts.
  EXPECT_DEATH(options.get<std::string>("empty", "x"), "Node is not a scalar node");
}

}  // namespace
}  // namespace marian
