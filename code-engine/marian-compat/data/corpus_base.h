#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "data/alignment.h"
#include "data/batch.h"
#include "data/types.h"
#include "data/vocab.h"

namespace marian {
namespace data {

// One sample: a word list per input stream, with optional weights and
// alignment. An empty tuple (no streams) marks the end of a corpus.
class SentenceTuple {
public:
  explicit SentenceTuple(size_t id) : id_(id) {}
  ~SentenceTuple() {}

  size_t getId() const { return id_; }
  void push_back(const Words& words) { tuple_.push_back(words); }
  size_t size() const { return tuple_.size(); }
  Words& operator[](size_t i) { return tuple_[i]; }
  const Words& operator[](size_t i) const { return tuple_[i]; }
  Words& back() { return tuple_.back(); }
  const Words& back() const { return tuple_.back(); }
  bool empty() const { return tuple_.empty(); }

  auto begin() const -> decltype(std::vector<Words>().cbegin()) { return tuple_.cbegin(); }
  auto end() const -> decltype(std::vector<Words>().cend()) { return tuple_.cend(); }
  auto rbegin() const -> decltype(std::vector<Words>().crbegin()) { return tuple_.crbegin(); }
  auto rend() const -> decltype(std::vector<Words>().crend()) { return tuple_.crend(); }

  const std::vector<float>& getWeights() const { return weights_; }
  // Sets sentence (one) or per-target-word weights; warns when the count
  // fits neither.
  void setWeights(const std::vector<float>& weights);

  const WordAlignment& getAlignment() const { return alignment_; }
  void setAlignment(const WordAlignment& alignment) { alignment_ = alignment; }

private:
  size_t id_;
  std::vector<Words> tuple_;
  std::vector<float> weights_;
  WordAlignment alignment_;
};

// The words of one stream of a batch, time-major: position k of sentence i
// sits at k * size + i. Word ids start as the vocabulary's end-of-sentence
// id (0 without a vocabulary), masks as 0.
class SubBatch {
public:
  SubBatch(size_t size, size_t width, const Ptr<const Vocab>& vocab);

  Words& data() { return indices_; }
  const Words& data() const { return indices_; }
  static size_t locate(size_t batchIdx, size_t wordPos, size_t batchSize) {
    return wordPos * batchSize + batchIdx;
  }
  size_t locate(size_t batchIdx, size_t wordPos) const { return locate(batchIdx, wordPos, size_); }
  std::vector<float>& mask() { return mask_; }
  const std::vector<float>& mask() const { return mask_; }
  const Ptr<const Vocab>& vocab() const { return vocab_; }

  size_t batchSize() const { return size_; }
  size_t batchWidth() const { return width_; }
  size_t batchWords() const { return words_; }
  void setWords(size_t words) { words_ = words; }

  // Splits into sub-batches of ceil(size / n) sentences (at most sizeLimit),
  // each trimmed to its own longest sentence.
  std::vector<Ptr<SubBatch>> split(size_t n, size_t sizeLimit = SIZE_MAX) const;

private:
  Words indices_;
  std::vector<float> mask_;
  size_t size_;
  size_t width_;
  size_t words_{0};
  Ptr<const Vocab> vocab_;
};

// A batch over several streams: sub-batches in stream order, sources first,
// target last.
class CorpusBatch : public Batch {
public:
  explicit CorpusBatch(const std::vector<Ptr<SubBatch>>& batches) : subBatches_(batches) {}

  const Ptr<SubBatch>& operator[](size_t i) const { return subBatches_[i]; }
  const Ptr<SubBatch>& front() const { return subBatches_.front(); }
  const Ptr<SubBatch>& back() const { return subBatches_.back(); }

  size_t size() const override { return subBatches_[0]->batchSize(); }
  // Words of stream `which`; negative values count from the end.
  size_t words(int which = 0) const override;
  size_t width() const override { return subBatches_[0]->batchWidth(); }
  size_t sizeTrg() const override { return subBatches_.back()->batchSize(); }
  size_t wordsTrg() const override { return subBatches_.back()->batchWords(); }
  size_t widthTrg() const override { return subBatches_.back()->batchWidth(); }
  size_t sets() const { return subBatches_.size(); }

  std::vector<Ptr<Batch>> split(size_t n, size_t sizeLimit = SIZE_MAX) override;

  const std::vector<float>& getGuidedAlignment() const { return guidedAlignment_; }
  void setGuidedAlignment(std::vector<float>&& alignment) override {
    guidedAlignment_ = std::move(alignment);
  }
  const std::vector<float>& getDataWeights() const { return dataWeights_; }
  void setDataWeights(const std::vector<float>& weights) override { dataWeights_ = weights; }

  void debug(bool printIndices = false) override;

private:
  std::vector<Ptr<SubBatch>> subBatches_;
  std::vector<float> guidedAlignment_;
  std::vector<float> dataWeights_;
};

}  // namespace data
}  // namespace marian
