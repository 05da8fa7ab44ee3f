#include "nnet3/nnet-time-rows.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace kaldi {
namespace nnet3 {
namespace {

// Random additions (before, inside and after the window, sometimes with
// gaps), erasures and copies against a map of the values each time should
// hold.
TEST(TimeRowsTest, KeepsEveryRowThroughGrowthShiftsErasuresAndCopies) {
  std::mt19937 random(5);
  const int32 dim = 3;
  TimeRows rows(dim);
  std::map<int32, float> expected;  // time -> first value of its row
  int32 low = 0;
  for (int32 step = 0; step < 2000; step++) {
    if (step % 7 == 0) {
      const TimeRows copy(rows);
      rows = copy;
    }
    if (random() % 4 == 0) {
      low += static_cast<int32>(random() % 6);
      rows.EraseBefore(low);
      expected.erase(expected.begin(), expected.lower_bound(low));
    } else {
      const int32 first = low - 4 + static_cast<int32>(random() % 40);
      const int32 spacing = 1 + static_cast<int32>(random() % 3);
      std::vector<int32> times;
      for (int32 i = 0, n = static_cast<int32>(random() % 9); i < n; i++)
        times.push_back(first + i * spacing);
      rows.Add(times);
      for (int32 t : times) {
        const float value = static_cast<float>(step * 100 + t);
        for (int32 c = 0; c < dim; c++) rows.MutableRow(t)[c] = value + c;
        expected[t] = value;
      }
    }
    for (int32 t = low - 10; t < low + 60; t++) {
      ASSERT_EQ(rows.Has(t), expected.count(t) == 1) << "step " << step << " t " << t;
      if (expected.count(t)) {
        for (int32 c = 0; c < dim; c++) ASSERT_EQ(rows.Row(t)[c], expected[t] + c);
      }
    }
  }
}

}  // namespace
}  // namespace nnet3
}  // namespace kaldi
