#pragma once

#include <vector>

#include "common/definitions.h"
#include "common/logging.h"

namespace marian {

// A loss with its label count: per sample of a batch, the summed loss and
// the number of target words it covers. Values are available once the graph
// that built the loss has run forward().
class RationalLoss {
public:
  RationalLoss(Ptr<std::vector<float>> loss, Ptr<std::vector<float>> count)
      : loss_(loss), count_(count) {}

  // Copies the per-sample losses into `losses`.
  template <typename T>
  void loss(std::vector<T>& losses) const {
    losses.assign(loss_->begin(), loss_->end());
  }
  // The single loss value; aborts unless there is exactly one.
  template <typename T>
  T loss() const {
    ABORT_IF(loss_->size() != 1, "Loss has {} values, expected one", loss_->size());
    return (T)loss_->front();
  }

  template <typename T>
  void count(std::vector<T>& counts) const {
    counts.assign(count_->begin(), count_->end());
  }
  template <typename T>
  T count() const {
    ABORT_IF(count_->size() != 1, "Count has {} values, expected one", count_->size());
    return (T)count_->front();
  }

  size_t size() const { return loss_->size(); }

private:
  Ptr<std::vector<float>> loss_;
  Ptr<std::vector<float>> count_;
};

}  // namespace marian
