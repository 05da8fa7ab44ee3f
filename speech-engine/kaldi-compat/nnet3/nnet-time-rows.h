// The stored values of one network node: one row per time, in a window of
// consecutive times held in one buffer (times in the window may be absent).
// Rows at evenly spaced times therefore form a strided matrix, and a
// steady stream of chunks reuses the same memory.
#ifndef KALDI_NNET3_NNET_TIME_ROWS_H_
#define KALDI_NNET3_NNET_TIME_ROWS_H_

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
    return t >= first_t_ && t < first_t_ + num_ && present_[begin_ + (t - first_t_)];
  }
  // REQUIRES: Has(t). Valid until the next Add.
  const BaseFloat *Row(int32 t) const { return RowAt(t); }
  BaseFloat *MutableRow(int32 t) { return RowAt(t); }
  // Makes room for the rows at `times` (ascending) and marks them present;
  // their contents are undefined until written. Rows at other times keep
  // their values; pointers to rows are invalidated.
  void Add(const std::vector<int32> &times);
  // Drops every row before time t.
  void EraseBefore(int32 t);
  // Drops the rows at `times`, where present.
  void Remove(const std::vector<int32> &times);

 private:
  BaseFloat *RowAt(int32 t) const {
    return const_cast<BaseFloat *>(data_.data()) +
           (begin_ + static_cast<size_t>(t - first_t_)) * dim_;
  }
  // Moves the window to the start of a buffer with room for `rows` rows.
  void Relayout(int32 new_first_t, int32 rows);

  int32 dim_;
  int32 first_t_ = 0;            // time of the window's first row
  int32 num_ = 0;                // rows in the window
  size_t begin_ = 0;             // buffer row of the window's first row
  std::vector<BaseFloat> data_;  // buffer rows, dim_ values each
  std::vector<char> present_;    // per buffer row
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_TIME_ROWS_H_
