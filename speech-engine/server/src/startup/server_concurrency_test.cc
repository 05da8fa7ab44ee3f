/*
 * Checks the floor of two threads and the 16-bit narrowing: 65536 + 3 reported threads wrap to 3.
 */
#include "server_concurrency.h"

#include <gtest/gtest.h>

namespace speech_engine {
namespace {

TEST(ServerConcurrencyTest, AtLeastTwoThreads) {
  struct Case {
    unsigned reported;
    std::uint16_t threads;
  };
  for (const Case &c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{8, 8}, Case{65536 + 3, 3}})
    EXPECT_EQ(ServerConcurrency(c.reported), c.threads) << c.reported;
}

}  // namespace
}  // namespace speech_engine
