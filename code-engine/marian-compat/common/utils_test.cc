/*
 * Checks splitting with and without empty fields, and that joining the kept fields restores the
 * line.
 */
#include "common/utils.h"

#include <gtest/gtest.h>

namespace marian {
namespace {

TEST(UtilsTest, SplitKeepsOrDropsEmptyFieldsAndJoinRestoresThem) {
  typedef std::vector<std::string> Fields;
  const std::string line = "0 |||  ||| 1 |||  ||| ";
  // Of two adjacent spaces, one ends a delimiter and the other starts the next, leaving an empty
  // field between.
  EXPECT_EQ(utils::split(line, " ||| ", true), (Fields{"0", "", "1", "", ""}));
  EXPECT_EQ(utils::split(line, " ||| "), (Fields{"0", "1"}));
  EXPECT_EQ(utils::split("a,b;;c", ",;", false, true), (Fields{"a", "b", "c"}));
  EXPECT_EQ(utils::split("", " ", true), Fields{""});
  EXPECT_EQ(utils::join(utils::split(line, " ||| ", true), " ||| "), line);
}

}  // namespace
}  // namespace marian
