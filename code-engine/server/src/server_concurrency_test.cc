/*
 * Checks counts around the minimum of 2 and around the 16-bit limit, where 65536 wraps to 0 and
 * 65539 to 3.
 */
#include "server_concurrency.h"

#include <gtest/gtest.h>

namespace code_engine {
namespace {

TEST(ServerConcurrencyTest, AtLeastTwoThreads) {
  const std::pair<unsigned, std::uint16_t> cases[] = {
      {0, 2}, {1, 2}, {2, 2}, {3, 3}, {8, 8}, {65535, 65535}, {65536, 2}, {65539, 3}};
  for (const auto& c : cases) EXPECT_EQ(ServerConcurrency(c.first), c.second) << c.first;
}

}  // namespace
}  // namespace code_engine
