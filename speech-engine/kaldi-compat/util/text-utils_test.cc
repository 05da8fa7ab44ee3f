/*
 * Checks the string helpers with tables of inputs and expected results, plus a few single calls.
 * Each conversion case pairs a text with a success flag, and the parsed value is compared only
 * when success is expected. The tests share no state, so they can run in any order.
 */
#include "util/text-utils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kaldi {
namespace {

TEST(TextUtilsTest, SplitAndJoin) {
  struct Case {
    std::string full;
    bool omit_empty;
    std::vector<std::string> pieces;
  };
  // With empty pieces kept, n separators give n + 1 pieces: " a  b " has four, hence five pieces,
  // three of them empty. By the same rule an empty text gives one empty piece, not none.
  for (const Case &c : std::vector<Case>{{"a b\tc", true, {"a", "b", "c"}},
                                         {" a  b ", true, {"a", "b"}},
                                         {" a  b ", false, {"", "a", "", "b", ""}},
                                         {"", true, {}},
                                         {"", false, {""}}}) {
    std::vector<std::string> out;
    SplitStringToVector(c.full, " \t", c.omit_empty, &out);
    EXPECT_EQ(out, c.pieces) << "'" << c.full << "'";
  }
  std::string joined;
  JoinVectorToString({"a", "", "b"}, "-", true, &joined);
  EXPECT_EQ(joined, "a-b");
  std::vector<int32> ints;
  EXPECT_TRUE(SplitStringToIntegers("1:-2:3", ":", false, &ints));
  EXPECT_EQ(ints, (std::vector<int32>{1, -2, 3}));
  // ints still holds {1, -2, 3} from the call above, so the empty check below proves that a failed
  // parse clears the output.
  EXPECT_FALSE(SplitStringToIntegers("1:x", ":", false, &ints));
  EXPECT_TRUE(ints.empty());
}

TEST(TextUtilsTest, NumberConversion) {
  struct IntCase {
    std::string text;
    bool ok;
    int32 value;
  };
  // Surrounding spaces are accepted, trailing text is not. 2147483648 is one above the largest
  // int32, so it must fail, not wrap.
  for (const IntCase &c : std::vector<IntCase>{{"42", true, 42},
                                               {" -7 ", true, -7},
                                               {"2147483648", false, 0},
                                               {"12abc", false, 0},
                                               {"", false, 0},
                                               {"1.5", false, 0}}) {
    int32 v = 0;
    EXPECT_EQ(ConvertStringToInteger(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  uint32 u;
  EXPECT_FALSE(ConvertStringToInteger("-1", &u));
  struct RealCase {
    std::string text;
    bool ok;
    double value;
  };
  for (const RealCase &c : std::vector<RealCase>{{"0.5", true, 0.5},
                                                 {" 1e3 ", true, 1000},
                                                 {"-inf", true, -INFINITY},
                                                 {"1e400", false, 0},
                                                 {"abc", false, 0},
                                                 {"1.0x", false, 0}}) {
    double d = 0;
    EXPECT_EQ(ConvertStringToReal(c.text, &d), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(d, c.value);
    }
  }
  float f;
  // 1e39 fits a double but exceeds the float maximum of about 3.4e38: the range limit follows the
  // output type.
  EXPECT_FALSE(ConvertStringToReal("1e39", &f));
  double nan_value;
  EXPECT_TRUE(ConvertStringToReal("NaN", &nan_value));
  // NaN compares unequal even to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(nan_value));
}

TEST(TextUtilsTest, TrimSplitFirstSpaceAndChecks) {
  std::string s = " \t ab c \n";
  Trim(&s);
  EXPECT_EQ(s, "ab c");
  std::string first, rest;
  SplitStringOnFirstSpace("  word  the rest  ", &first, &rest);
  EXPECT_EQ(first, "word");
  EXPECT_EQ(rest, "the rest");
  EXPECT_TRUE(IsToken("abc"));
  EXPECT_FALSE(IsToken("a b"));
  EXPECT_FALSE(IsToken(""));
  EXPECT_TRUE(IsLine("a b"));
  EXPECT_FALSE(IsLine(" a"));
}

}  // namespace
}  // namespace kaldi
