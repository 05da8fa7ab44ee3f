// The stored values of one network node: one row per time on a grid of
// evenly spaced times (the coarsest spacing that holds every time added),
// in a window held in one buffer (times in the window may be absent). Rows
// at evenly spaced times therefore form a strided matrix, a node computed
// at every third time keeps no rows for the times between, and a steady
// stream of chunks reuses the same memory.
#ifndef KALDI_NNET3_NNET_TIME_ROWS_H_
#define KALDI_NNET3_NNET_TIME_ROWS_H_

#include <algorithm>
#include <memory>
#include <vector>

#include "base/kaldi-common.h"

namespace kaldi {
namespace nnet3 {

class TimeRows {
 public:
  explicit TimeRows(int32 dim = 0) : dim_(dim) {}
  // Copies hold the window only, without the room kept for growth.
  TimeRows(const TimeRows &other);
  TimeRows &operator=(const TimeRows &other);
  TimeRows(TimeRows &&other) = default;
  TimeRows &operator=(TimeRows &&other) = default;

  int32 Dim() const { return dim_; }
  bool Has(int32 t) const {
    if (num_ == 0 || t < first_t_ || (t - first_t_) % step_ != 0) return false;
    const int32 row = (t - first_t_) / step_;
    return row < num_ && present_[begin_ + row];
  }
  // REQUIRES: Has(t). Valid until the next Add or ReleaseRoom.
  const BaseFloat *Row(int32 t) const { return RowAt(t); }
  BaseFloat *MutableRow(int32 t) { return RowAt(t); }
  // The distance in values from the row at time t to the row at
  // t + time_step when both are present; Dim() when time_step is below the
  // grid's spacing (a matrix of one row).
  int32 Stride(int32 time_step) const {
    return num_ > 1 ? std::max(1, time_step / step_) * dim_ : dim_;
  }
  // Makes room for the rows at `times` (ascending) and marks them present;
  // their contents are undefined until written. Rows at other times keep
  // their values; pointers to rows are invalidated.
  void Add(const std::vector<int32> &times);
  // Drops every row before time t.
  void EraseBefore(int32 t);
  // Drops the rows at `times`, where present.
  void Remove(const std::vector<int32> &times);
  // Frees the buffer room beyond the window when it exceeds twice what the
  // window and `more_rows` further rows take; pointers to rows are
  // invalidated.
  void ReleaseRoom(int32 more_rows);

 private:
  BaseFloat *RowAt(int32 t) const {
    return data_.get() + (begin_ + static_cast<size_t>((t - first_t_) / step_)) * dim_;
  }
  // Moves the window to the start of a buffer of `capacity` rows, on the
  // grid of spacing new_step from new_first_t.
  void Relayout(int32 new_first_t, int32 new_step, size_t capacity);

  int32 dim_;
  int32 first_t_ = 0;  // time of the window's first row
  int32 step_ = 1;     // time between consecutive rows; any value while num_ <= 1
  int32 num_ = 0;      // rows in the window
  size_t begin_ = 0;   // buffer row of the window's first row
  // Buffer rows, dim_ values each, as many as present_ has; left
  // uninitialized (rows are read only once written).
  std::unique_ptr<BaseFloat[]> data_;
  std::vector<char> present_;  // per buffer row
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_TIME_ROWS_H_
