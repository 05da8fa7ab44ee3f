/*
 * Keeps a sliding window of rows inside a larger buffer, so that extending it often moves only
 * indices. Time t lives at buffer row begin_ + (t - first_t_), and data_ and present_ share that
 * row numbering. Add widens the window and falls back on Relayout when the buffer lacks room on
 * either side; EraseBefore gives up rows at the front, and Relayout can reclaim that space.
 */
#include "nnet3/nnet-time-rows.h"

#include <algorithm>
#include <cstring>

namespace kaldi {
namespace nnet3 {

// Buffer rows outside the window are never marked present.

TimeRows::TimeRows(const TimeRows &other)
    : dim_(other.dim_),
      first_t_(other.first_t_),
      num_(other.num_),
      data_(other.data_.begin() + other.begin_ * other.dim_,
            other.data_.begin() + (other.begin_ + other.num_) * other.dim_),
      present_(other.present_.begin() + other.begin_,
               other.present_.begin() + other.begin_ + other.num_) {}

TimeRows &TimeRows::operator=(const TimeRows &other) {
  // The temporary selects move assignment, so this does not recurse.
  if (this != &other) *this = TimeRows(other);
  return *this;
}

void TimeRows::Add(const std::vector<int32> &times) {
  if (times.empty()) return;
  if (num_ == 0) {
    first_t_ = times.front();
    begin_ = 0;
  }
  const int32 new_first = std::min(first_t_, times.front());
  const int32 new_end = std::max(first_t_ + num_, times.back() + 1);
  const int32 rows = new_end - new_first;
  const size_t capacity = present_.size();
  const size_t shift = static_cast<size_t>(first_t_ - new_first);
  // The first test also guards the second from unsigned wrap-around. With begin_ 2 and first_t_
  // 10, adding time 7 gives shift 3, which does not fit in front.
  if (shift > begin_ || begin_ - shift + rows > capacity) {
    Relayout(new_first, rows);
  } else {
    begin_ -= shift;
    first_t_ = new_first;
  }
  num_ = rows;
  for (int32 t : times) present_[begin_ + (t - first_t_)] = 1;
}

void TimeRows::Relayout(int32 new_first_t, int32 rows) {
  const size_t capacity = std::max(present_.size(), 2 * static_cast<size_t>(rows));
  const size_t to = static_cast<size_t>(first_t_ - new_first_t);  // new row of the window
  std::vector<char> present(capacity, 0);
  std::copy(present_.begin() + begin_, present_.begin() + begin_ + num_, present.begin() + to);
  const size_t row_bytes = static_cast<size_t>(dim_) * sizeof(BaseFloat);
  // An unchanged capacity means the move stays within one buffer, where source and target may
  // overlap, hence memmove.
  if (capacity == present_.size()) {
    std::memmove(data_.data() + to * dim_, data_.data() + begin_ * dim_, num_ * row_bytes);
  } else {
    std::vector<BaseFloat> data(capacity * dim_);
    if (num_ > 0)
      std::memcpy(data.data() + to * dim_, data_.data() + begin_ * dim_, num_ * row_bytes);
    data_.swap(data);
  }
  present_.swap(present);
  begin_ = 0;
  first_t_ = new_first_t;
}

void TimeRows::EraseBefore(int32 t) {
  if (num_ == 0 || t <= first_t_) return;
  const int32 count = std::min(num_, t - first_t_);
  // Flags must be cleared because a later Add may widen the window back over these rows.
  std::fill(present_.begin() + begin_, present_.begin() + begin_ + count, 0);
  begin_ += count;
  first_t_ += count;
  num_ -= count;
  if (num_ == 0) begin_ = 0;
}

void TimeRows::Remove(const std::vector<int32> &times) {
  for (int32 t : times)
    if (t >= first_t_ && t < first_t_ + num_) present_[begin_ + (t - first_t_)] = 0;
}

}  // namespace nnet3
}  // namespace kaldi
