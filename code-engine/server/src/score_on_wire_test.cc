/*
 * Checks that ScoreOnWire changes a negative zero and nothing else.
 */
#include "score_on_wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "code-engine.pb.h"

namespace {

TEST(ScoreOnWireTest, NegativeZeroBecomesZeroAndIsLeftOut) {
  // -0.0f == 0.0f holds, so the sign bit has to be tested.
  EXPECT_FALSE(std::signbit(code_engine::ScoreOnWire(-0.0f)));
  code_engine::RescoringAlternative alternative;
  alternative.set_score(code_engine::ScoreOnWire(-0.0f));
  EXPECT_EQ(alternative.ByteSizeLong(), 0u);

  // The tiniest negative value must not be flattened to zero.
  for (float kept : {0.0f, -1.5f, 2.0f, std::numeric_limits<float>::lowest(),
                     -std::numeric_limits<float>::denorm_min()}) {
    EXPECT_EQ(code_engine::ScoreOnWire(kept), kept);
    EXPECT_EQ(std::signbit(code_engine::ScoreOnWire(kept)), std::signbit(kept));
  }
  // NaN never equals itself, so EXPECT_EQ would fail here.
  EXPECT_TRUE(std::isnan(code_engine::ScoreOnWire(std::nanf(""))));
}

}  // namespace
