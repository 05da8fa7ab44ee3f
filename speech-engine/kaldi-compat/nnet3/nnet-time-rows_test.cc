#include "nnet3/nnet-time-rows.h"

#include <gtest/gtest.h>

#include <climits>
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

// Rows on a coarse grid (as above the subsampling), now and then a time off
// it, with erasures, copies and released room: every row keeps its value
// when the grid becomes finer, and evenly spaced rows stay a strided matrix.
TEST(TimeRowsTest, KeepsRowsWhenTheGridBecomesFinerAndGivesTheirStride) {
  std::mt19937 random(11);
  const int32 dim = 2;
  TimeRows rows(dim);
  std::map<int32, float> expected;
  int32 low = 0;
  for (int32 step = 0; step < 2000; step++) {
    if (step % 50 == 0) {
      rows.EraseBefore(INT32_MAX);
      expected.clear();
    }
    if (step % 5 == 0) rows.ReleaseRoom(static_cast<int32>(random() % 4));
    if (step % 11 == 0) {
      const TimeRows copy(rows);
      rows = copy;
    }
    if (random() % 4 == 0) {
      low += static_cast<int32>(random() % 7);
      rows.EraseBefore(low);
      expected.erase(expected.begin(), expected.lower_bound(low));
      continue;
    }
    const bool off_grid = random() % 10 == 0;
    const int32 spacing = off_grid ? 1 + static_cast<int32>(random() % 2) : 6;
    const int32 first = low + 3 * static_cast<int32>(random() % 12) + (off_grid ? 1 : 0);
    std::vector<int32> times;
    for (int32 i = 0, n = 1 + static_cast<int32>(random() % 5); i < n; i++)
      times.push_back(first + i * spacing);
    rows.Add(times);
    for (int32 t : times) {
      const float value = static_cast<float>(step * 1000 + t);
      for (int32 c = 0; c < dim; c++) rows.MutableRow(t)[c] = value + c;
      expected[t] = value;
    }
    if (times.size() > 1) {
      ASSERT_EQ(rows.Row(times[0]) + rows.Stride(spacing), rows.Row(times[1])) << "step " << step;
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
