#pragma once

#include <string>
#include <vector>

#include "common/definitions.h"
#include "common/options.h"

namespace marian {

class TrainingState;

namespace data {

// A source of samples that a batch generator turns into batches. The
// "inference" flag is read from the options (false without options).
template <class SampleType, class IteratorType, class BatchType>
class DatasetBase {
public:
  typedef BatchType batch_type;
  typedef Ptr<BatchType> batch_ptr;
  typedef IteratorType iterator;
  typedef SampleType Sample;

  DatasetBase(std::vector<std::string> paths, Ptr<Options> options)
      : paths_(std::move(paths)),
        options_(options),
        inference_(options ? options->get<bool>("inference", false) : false) {}
  explicit DatasetBase(Ptr<Options> options) : DatasetBase({}, options) {}

  virtual iterator begin() = 0;
  virtual iterator end() = 0;
  virtual void shuffle() = 0;
  virtual Sample next() = 0;
  virtual batch_ptr toBatch(const std::vector<Sample>&) = 0;
  virtual void reset() {}
  virtual void prepare() {}
  virtual void restore(Ptr<TrainingState>) {}
  virtual Ptr<Options> options() { return options_; }
  virtual ~DatasetBase() {}

protected:
  std::vector<std::string> paths_;  // input paths, or texts for in-memory datasets
  Ptr<Options> options_;
  bool inference_;
};

}  // namespace data
}  // namespace marian
