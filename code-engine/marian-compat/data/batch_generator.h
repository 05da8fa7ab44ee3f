#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "common/options.h"
#include "common/threadpool.h"

namespace marian {
namespace data {

// Iterates the batches of a generator; equal when holding the same batch.
template <class Generator>
class BatchIterator {
public:
  typedef typename Generator::BatchPtr BatchPtr;

  BatchIterator(Generator* generator, BatchPtr batch) : generator_(generator), current_(batch) {}

  bool operator==(const BatchIterator& other) const { return current_ == other.current_; }
  bool operator!=(const BatchIterator& other) const { return current_ != other.current_; }
  BatchPtr operator*() const { return current_; }
  BatchIterator& operator++() {
    current_ = generator_->next();
    return *this;
  }

private:
  Generator* generator_;
  BatchPtr current_;
};

// Groups the samples of a dataset into batches. Each swath of up to
// "mini-batch" x "maxi-batch" samples is read on a background thread, ordered
// by "maxi-batch-sort" (largest first: "src" and other values by stream
// lengths, "none" or no option by id), and cut into batches of "mini-batch"
// samples or, with "mini-batch-words" > 0, once the source words exceed it.
// One swath is always fetched ahead.
template <class DataSet>
class BatchGenerator {
public:
  typedef typename DataSet::batch_ptr BatchPtr;
  typedef typename DataSet::Sample Sample;
  typedef std::vector<Sample> Samples;
  typedef BatchIterator<BatchGenerator> iterator;

  // Reads "shuffle" ("data", "batches" or "none"; required).
  BatchGenerator(Ptr<DataSet> data, Ptr<Options> options)
      : data_(data), options_(options), current_(data->end()) {
    auto shuffle = options_->get<std::string>("shuffle");
    shuffleData_ = shuffle == "data";
    shuffleBatches_ = shuffle == "data" || shuffle == "batches";
  }

  BatchGenerator(const BatchGenerator&) = delete;
  BatchGenerator& operator=(const BatchGenerator&) = delete;

  // Shuffles or resets the dataset and starts fetching the first swath.
  void prepare() {
    if (shuffleData_)
      data_->shuffle();
    else
      data_->reset();
    newlyPrepared_ = true;
    fetchBatchesAsync();
  }

  // REQUIRES: prepare() was called.
  iterator begin() { return iterator(this, next()); }
  iterator end() { return iterator(this, nullptr); }

  // The next batch, or null at the end of the data.
  BatchPtr next() {
    if (buffered_.empty()) {
      if (!futureBatches_.valid()) return nullptr;
      auto swath = futureBatches_.get();
      if (swath.empty()) return nullptr;
      buffered_.assign(swath.begin(), swath.end());
      fetchBatchesAsync();
    }
    auto batch = buffered_.front();
    buffered_.pop_front();
    return batch;
  }

private:
  void fetchBatchesAsync() {
    futureBatches_ = fetcher_.enqueue([this] { return fetchBatches(); });
  }

  std::vector<BatchPtr> fetchBatches() {
    typedef std::function<bool(const Sample&, const Sample&)> Compare;
    Compare byId = [](const Sample& a, const Sample& b) { return a.getId() < b.getId(); };
    Compare bySource = [](const Sample& a, const Sample& b) {
      for (size_t i = 0; i < a.size(); ++i)
        if (a[i].size() != b[i].size()) return a[i].size() < b[i].size();
      return false;
    };
    Compare byTarget = [](const Sample& a, const Sample& b) {
      for (int i = (int)a.size() - 1; i >= 0; --i)
        if (a[i].size() != b[i].size()) return a[i].size() < b[i].size();
      return false;
    };
    Compare compare = byId;
    if (options_->has("maxi-batch-sort")) {
      auto sort = options_->get<std::string>("maxi-batch-sort");
      compare = sort == "src" ? bySource : sort == "none" ? byId : byTarget;
    }

    size_t maxBatchSize = options_->get<int>("mini-batch");
    size_t maxSize = maxBatchSize * options_->get<int>("maxi-batch");

    // The iterator rests on the last sample taken, so that line-by-line
    // input is not held back by one sentence.
    if (newlyPrepared_) {
      current_ = data_->begin();
      newlyPrepared_ = false;
    } else if (current_ != data_->end()) {
      ++current_;
    }
    std::priority_queue<Sample, Samples, Compare> maxiBatch(compare);
    while (current_ != data_->end() && maxiBatch.size() < maxSize) {
      maxiBatch.push(*current_);
      if (maxiBatch.size() < maxSize) ++current_;
    }

    std::vector<BatchPtr> batches;
    Samples batchVector;
    size_t currentWords = 0;
    const size_t maxWords = options_->get<size_t>("mini-batch-words", 0);
    while (!maxiBatch.empty()) {
      batchVector.push_back(maxiBatch.top());
      maxiBatch.pop();
      bool makeBatch;
      if (maxWords > 0) {
        currentWords += batchVector.back()[0].size();
        makeBatch = currentWords > maxWords;
      } else {
        makeBatch = batchVector.size() == maxBatchSize;
      }
      if (makeBatch) {
        batches.push_back(data_->toBatch(batchVector));
        batchVector.clear();
        currentWords = 0;
      }
    }
    if (!batchVector.empty()) batches.push_back(data_->toBatch(batchVector));
    if (shuffleBatches_) std::shuffle(batches.begin(), batches.end(), engine_);
    return batches;
  }

  Ptr<DataSet> data_;
  Ptr<Options> options_;
  bool shuffleData_{false};
  bool shuffleBatches_{false};
  bool newlyPrepared_{true};
  typename DataSet::iterator current_;
  std::mt19937 engine_{1234};
  std::deque<BatchPtr> buffered_;
  std::future<std::vector<BatchPtr>> futureBatches_;
  ThreadPool fetcher_{1};  // last member: joined before the others go
};

}  // namespace data
}  // namespace marian
