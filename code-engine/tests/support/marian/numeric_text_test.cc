#include "marian/numeric_text.h"

#include <gtest/gtest.h>

namespace orvane_testing {
namespace {

// Numbers agree within 1e-5 relative plus one unit of the last printed digit
// plus an absolute 1e-6: the reference toolkit's own scores of one pair
// differ by about that much from run to run, which no relative bound covers
// for scores near zero.
TEST(TextsAgreeTest, NumbersWithinTheRelativeBoundOrTheAbsoluteFloor) {
  struct Case {
    const char *actual, *expected;
    bool agree;
  };
  const Case cases[] = {
      {"-1.2e-05", "-1.25e-05", true},   // 5e-7: within the floor only
      {"3.1e-07", "-4.2e-07", true},     // across zero, within the floor
      {"-1.2e-05", "-1.42e-05", false},  // 2.2e-6: beyond it
      {"-20.3458", "-20.3456", true},    // 2e-4: within 1e-5 relative plus a unit
      {"-20.3462", "-20.3456", false},   // 6e-4: beyond them
      {"3", "4", false},                 // integers match exactly
      {"x", "y", false},
  };
  for (const Case& c : cases) {
    const std::string actual = std::string("0 ||| 2 3 ||| F0= ") + c.actual + "\n";
    const std::string expected = std::string("0 ||| 2 3 ||| F0= ") + c.expected + "\n";
    EXPECT_EQ(bool(TextsAgree(actual, expected)), c.agree) << c.actual << " vs " << c.expected;
  }
}

}  // namespace
}  // namespace orvane_testing
