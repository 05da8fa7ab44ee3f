#include "nnet3/nnet-time-rows.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <vector>

namespace kaldi {
namespace nnet3 {
namespace {

// The rows under test and, per time, the first value its row should hold
// (the others follow it by 1 each).
struct Checked {
  explicit Checked(int32 dim) : rows(dim) {}

  void Add(const std::vector<int32> &times, int32 step) {
    rows.Add(times);
    for (int32 t : times) {
      const float value = static_cast<float>(step * 1000 + t);
      for (int32 c = 0; c < rows.Dim(); c++) rows.MutableRow(t)[c] = value + c;
      expected[t] = value;
    }
  }
  // Replaces the rows by a copy of them.
  void CopyBack() {
    const TimeRows copy(rows);
    rows = copy;
  }
  void EraseBefore(int32 t) {
    rows.EraseBefore(t);
    expected.erase(expected.begin(), expected.lower_bound(t));
  }
  // Checks every time in [low - 10, low + 60).
  void ExpectMatches(int32 low, int32 step) const {
    for (int32 t = low - 10; t < low + 60; t++) {
      ASSERT_EQ(rows.Has(t), expected.count(t) == 1) << "step " << step << " t " << t;
      if (expected.count(t)) {
        for (int32 c = 0; c < rows.Dim(); c++) ASSERT_EQ(rows.Row(t)[c], expected.at(t) + c);
      }
    }
  }

  TimeRows rows;
  std::map<int32, float> expected;
};

// Random additions (before, inside and after the window, sometimes with
// gaps), erasures and copies against a map of the values each time should
// hold.
TEST(TimeRowsTest, KeepsEveryRowThroughGrowthShiftsErasuresAndCopies) {
  std::mt19937 random(5);
  Checked checked(3);
  int32 low = 0;
  for (int32 step = 0; step < 2000; step++) {
    if (step % 7 == 0) checked.CopyBack();
    if (random() % 4 == 0) {
      low += static_cast<int32>(random() % 6);
      checked.EraseBefore(low);
    } else {
      const int32 first = low - 4 + static_cast<int32>(random() % 40);
      const int32 spacing = 1 + static_cast<int32>(random() % 3);
      std::vector<int32> times;
      for (int32 i = 0, n = static_cast<int32>(random() % 9); i < n; i++)
        times.push_back(first + i * spacing);
      checked.Add(times, step);
    }
    checked.ExpectMatches(low, step);
  }
}

// Rows on a coarse grid (as above the subsampling), now and then a time off
// it, with erasures, copies and released room: every row keeps its value
// when the grid becomes finer, and evenly spaced rows stay a strided matrix.
TEST(TimeRowsTest, KeepsRowsWhenTheGridBecomesFinerAndGivesTheirStride) {
  std::mt19937 random(11);
  Checked checked(2);
  int32 low = 0;
  for (int32 step = 0; step < 2000; step++) {
    if (step % 50 == 0) checked.EraseBefore(INT32_MAX);
    if (step % 5 == 0) checked.rows.ReleaseRoom(static_cast<int32>(random() % 4));
    if (step % 11 == 0) checked.CopyBack();
    if (random() % 4 == 0) {
      low += static_cast<int32>(random() % 7);
      checked.EraseBefore(low);
      continue;
    }
    const bool off_grid = random() % 10 == 0;
    const int32 spacing = off_grid ? 1 + static_cast<int32>(random() % 2) : 6;
    const int32 first = low + 3 * static_cast<int32>(random() % 12) + (off_grid ? 1 : 0);
    std::vector<int32> times;
    for (int32 i = 0, n = 1 + static_cast<int32>(random() % 5); i < n; i++)
      times.push_back(first + i * spacing);
    checked.Add(times, step);
    if (times.size() > 1) {
      ASSERT_EQ(checked.rows.Row(times[0]) + checked.rows.Stride(spacing),
                checked.rows.Row(times[1]))
          << "step " << step;
    }
    checked.ExpectMatches(low, step);
  }
}

}  // namespace
}  // namespace nnet3
}  // namespace kaldi
