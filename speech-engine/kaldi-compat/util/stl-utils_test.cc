/*
 * Checks sorting with de-duplication, the summing of pairs and the order sensitivity of the vector
 * hash on small fixed inputs.
 */
#include "util/stl-utils.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kaldi {
namespace {

TEST(StlUtilsTest, SortUniqAndMerge) {
  std::vector<int> v = {3, 1, 3, 2, 1};
  SortAndUniq(&v);
  EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(IsSortedAndUniq(v));
  EXPECT_FALSE(IsSortedAndUniq(std::vector<int>{1, 1}));
  // The 2s cancel to exactly zero and must vanish, while the two halves merge into (1, 1).
  std::vector<std::pair<int, float>> pairs = {{2, 1.0f}, {1, 0.5f}, {2, -1.0f}, {1, 0.5f}};
  MergePairVectorSumming(&pairs);
  EXPECT_EQ(pairs, (std::vector<std::pair<int, float>>{{1, 1.0f}}));
  EXPECT_NE(VectorHasher<int>()({1, 2}), VectorHasher<int>()({2, 1}));
}

}  // namespace
}  // namespace kaldi
