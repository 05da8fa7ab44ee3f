/*
 * Stores, splits and prints batches of padded sentences, one sub-batch per stream. The mask
 * separates real words from padding: splitting a stream reads it to find each part's width and
 * word count. Splitting a whole batch splits its streams one by one, then regroups the parts so
 * that part p holds the same sentences in every stream.
 */
#include "data/corpus_base.h"

#include <algorithm>
#include <iostream>

#include "common/logging.h"

namespace marian {
namespace data {

void SentenceTuple::setWeights(const std::vector<float>& weights) {
  // The last stream counts as the target, so it has to be pushed before this call. A mismatch only
  // warns; the weights are stored anyway.
  if (weights.size() != 1 && (tuple_.empty() || weights.size() != tuple_.back().size()))
    LOG(warn, "Number of weights ({}) does not match the target length", weights.size());
  weights_ = weights;
}

SubBatch::SubBatch(size_t size, size_t width, const Ptr<const Vocab>& vocab)
    : indices_(size * width, vocab ? vocab->getEosId() : Word::ZERO),
      mask_(size * width, 0.f),
      size_(size),
      width_(width),
      vocab_(vocab) {}

std::vector<Ptr<SubBatch>> SubBatch::split(size_t n, size_t sizeLimit) const {
  // Rounding up can give fewer than n parts: 4 sentences with n = 3 make (4 + 2) / 3 = 2 per part,
  // hence 2 parts.
  size_t subSize = std::min((size_ + n - 1) / n, sizeLimit);
  std::vector<Ptr<SubBatch>> splits;
  for (size_t start = 0; start < size_; start += subSize) {
    size_t count = std::min(subSize, size_ - start);
    size_t subWidth = 0;
    // The width is one past the last position with a nonzero mask in these sentences, so columns
    // that hold only padding here are dropped.
    for (size_t i = 0; i < count; ++i)
      for (size_t k = 0; k < width_; ++k)
        if (mask_[locate(start + i, k)] != 0) subWidth = std::max(subWidth, k + 1);
    auto sub = New<SubBatch>(count, subWidth, vocab_);
    size_t words = 0;
    for (size_t i = 0; i < count; ++i) {
      for (size_t k = 0; k < subWidth; ++k) {
        sub->data()[sub->locate(i, k)] = indices_[locate(start + i, k)];
        sub->mask()[sub->locate(i, k)] = mask_[locate(start + i, k)];
        words += mask_[locate(start + i, k)] != 0;
      }
    }
    sub->setWords(words);
    splits.push_back(sub);
  }
  return splits;
}

size_t CorpusBatch::words(int which) const {
  // The unsigned sum wraps around to the right index: with 2 streams, -1 gives 1. Values outside
  // the streams are not checked.
  size_t index = which < 0 ? subBatches_.size() + which : (size_t)which;
  return subBatches_[index]->batchWords();
}

std::vector<Ptr<Batch>> CorpusBatch::split(size_t n, size_t sizeLimit) {
  std::vector<std::vector<Ptr<SubBatch>>> perPart;
  for (const auto& sub : subBatches_) {
    auto parts = sub->split(n, sizeLimit);
    // Streams hold equally many sentences, so each yields the same number of parts and this resize
    // changes the size only for the first stream.
    perPart.resize(parts.size());
    for (size_t p = 0; p < parts.size(); ++p) perPart[p].push_back(parts[p]);
  }
  std::vector<Ptr<Batch>> splits;
  size_t offset = 0;
  for (auto& parts : perPart) {
    auto batch = New<CorpusBatch>(parts);
    size_t count = batch->size();
    if (!sentenceIds_.empty())
      batch->setSentenceIds(std::vector<size_t>(sentenceIds_.begin() + offset,
                                                sentenceIds_.begin() + offset + count));
    // Weights can be cut at sentence offsets only if there is one per sentence; with another count
    // the parts get none.
    if (!dataWeights_.empty() && dataWeights_.size() == size())
      batch->setDataWeights(
          std::vector<float>(dataWeights_.begin() + offset, dataWeights_.begin() + offset + count));
    offset += count;
    splits.push_back(batch);
  }
  return splits;
}

void CorpusBatch::debug(bool printIndices) {
  std::cerr << "batches: " << sets() << std::endl;
  for (size_t b = 0; b < subBatches_.size(); ++b) {
    const auto& sub = subBatches_[b];
    std::cerr << "stream " << b << ":" << std::endl;
    // Each output line is one word position across all sentences, padding included.
    for (size_t k = 0; k < sub->batchWidth(); ++k) {
      for (size_t i = 0; i < sub->batchSize(); ++i) {
        Word word = sub->data()[sub->locate(i, k)];
        if (printIndices || !sub->vocab())
          std::cerr << word.toWordIndex() << " ";
        else
          std::cerr << (*sub->vocab())[word] << " ";
      }
      std::cerr << std::endl;
    }
  }
}

}  // namespace data
}  // namespace marian
