/*
 * Keeps rows for times on an even grid inside a window of one buffer, with a flag per buffer row
 * telling which times are present. Add widens the window, in place when the buffer has room on
 * either side and through Relayout when it has not or when the grid must become finer. Erasing at
 * the front only advances the window's start, so a later Add can reuse that space or slide the
 * window back to the start. The size of present_ is the buffer's capacity in rows.
 */
#include "nnet3/nnet-time-rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace kaldi {
namespace nnet3 {

// Buffer rows outside the window are never marked present.

namespace {

std::unique_ptr<BaseFloat[]> NewRows(size_t rows, int32 dim) {
  return std::unique_ptr<BaseFloat[]>(new BaseFloat[rows * dim]);
}

}  // namespace

TimeRows::TimeRows(const TimeRows &other)
    : dim_(other.dim_),
      first_t_(other.first_t_),
      step_(other.step_),
      num_(other.num_),
      data_(NewRows(other.num_, other.dim_)),
      present_(other.present_.begin() + other.begin_,
               other.present_.begin() + other.begin_ + other.num_) {
  if (num_ > 0)
    std::memcpy(data_.get(), other.data_.get() + other.begin_ * dim_,
                static_cast<size_t>(num_) * dim_ * sizeof(BaseFloat));
}

TimeRows &TimeRows::operator=(const TimeRows &other) {
  // The copy is built first and then move-assigned, so the old buffer is replaced only once the
  // new one is complete.
  if (this != &other) *this = TimeRows(other);
  return *this;
}

void TimeRows::Add(const std::vector<int32> &times) {
  if (times.empty()) return;
  if (num_ == 0) {
    first_t_ = times.front();
    begin_ = 0;
  }
  // The coarsest grid through the window's rows and the new times; a
  // single time fits any grid.
  int32 step = num_ > 1 ? step_ : 0;
  // gcd(0, x) is x, so starting from 0 lets the new times alone set the spacing. A window at 0, 6,
  // 12 that gains time 9 gets gcd(6, 9) = 3.
  for (int32 t : times) step = std::gcd(step, std::abs(t - first_t_));
  if (step == 0) step = 1;
  // Only the front and back of `times` are looked at for the range, which is why they must be
  // ascending.
  const int32 last_t = std::max(first_t_ + (num_ > 0 ? num_ - 1 : 0) * step_, times.back());
  const int32 new_first = std::min(first_t_, times.front());
  const int32 rows = (last_t - new_first) / step + 1;
  const size_t shift = static_cast<size_t>((first_t_ - new_first) / step);
  const bool regrid = num_ > 1 && step != step_;
  // Testing shift > begin_ first keeps the unsigned begin_ - shift from wrapping around.
  if (regrid || shift > begin_ || begin_ - shift + rows > present_.size()) {
    // Relayout reads the old step_ and num_, so both are updated only afterwards. Asking for twice
    // the rows leaves room for later additions.
    Relayout(new_first, step, std::max(present_.size(), 2 * static_cast<size_t>(rows)));
  } else {
    begin_ -= shift;
    first_t_ = new_first;
  }
  step_ = step;
  num_ = rows;
  for (int32 t : times) present_[begin_ + (t - first_t_) / step_] = 1;
}

void TimeRows::Relayout(int32 new_first_t, int32 new_step, size_t capacity) {
  std::vector<char> present(capacity, 0);
  const size_t row_bytes = static_cast<size_t>(dim_) * sizeof(BaseFloat);
  const auto new_row = [&](int32 row) {
    return static_cast<size_t>((first_t_ + row * step_ - new_first_t) / new_step);
  };
  if (num_ > 1 && new_step != step_) {
    std::unique_ptr<BaseFloat[]> data = NewRows(capacity, dim_);
    for (int32 row = 0; row < num_; row++) {
      if (!present_[begin_ + row]) continue;
      std::memcpy(data.get() + new_row(row) * dim_, data_.get() + (begin_ + row) * dim_, row_bytes);
      present[new_row(row)] = 1;
    }
    data_ = std::move(data);
  } else {
    const size_t to = num_ > 0 ? new_row(0) : 0;
    std::copy(present_.begin() + begin_, present_.begin() + begin_ + num_, present.begin() + to);
    if (capacity == present_.size()) {
      // Source and target may overlap within the same buffer, hence memmove.
      std::memmove(data_.get() + to * dim_, data_.get() + begin_ * dim_, num_ * row_bytes);
    } else {
      std::unique_ptr<BaseFloat[]> data = NewRows(capacity, dim_);
      if (num_ > 0)
        std::memcpy(data.get() + to * dim_, data_.get() + begin_ * dim_, num_ * row_bytes);
      data_ = std::move(data);
    }
  }
  present_.swap(present);
  begin_ = 0;
  first_t_ = new_first_t;
}

void TimeRows::EraseBefore(int32 t) {
  if (num_ == 0 || t <= first_t_) return;
  // Rounds up to count the rows strictly before t: with first_t_ 0, step_ 3 and t 4, (4 + 2) / 3 =
  // 2 drops times 0 and 3. The 64-bit sum allows t as large as INT32_MAX.
  const int64 rows_before = (static_cast<int64>(t) - first_t_ + step_ - 1) / step_;
  const int32 count = static_cast<int32>(std::min<int64>(num_, rows_before));
  // Flags must be cleared here because Add may widen the window back over these rows without
  // clearing them.
  std::fill(present_.begin() + begin_, present_.begin() + begin_ + count, 0);
  begin_ += count;
  first_t_ += count * step_;
  num_ -= count;
  if (num_ == 0) begin_ = 0;
}

void TimeRows::Remove(const std::vector<int32> &times) {
  for (int32 t : times)
    if (Has(t)) present_[begin_ + (t - first_t_) / step_] = 0;
}

void TimeRows::ReleaseRoom(int32 more_rows) {
  const size_t wanted = 2 * (static_cast<size_t>(num_) + more_rows);
  if (present_.size() > wanted) Relayout(first_t_, step_, wanted);
}

}  // namespace nnet3
}  // namespace kaldi
