/*
 * Reads parallel in-memory texts line by line and turns the encoded lines into batches. An
 * iterator pulls samples through next(), which takes one line from each stream, until an empty
 * tuple marks the end. The streams' read positions belong to the dataset, so its iterators share
 * them, and creating one with begin() already consumes a sample.
 */
#include "data/text_input.h"

#include <algorithm>

#include "common/logging.h"

namespace marian {
namespace data {

TextIterator::TextIterator() : corpus_(nullptr), pos_(-1), tuple_(0) {}

TextIterator::TextIterator(TextInput& corpus) : corpus_(&corpus), pos_(0), tuple_(corpus.next()) {}

void TextIterator::increment() {
  tuple_ = corpus_->next();
  ++pos_;
}

// A walking iterator counts up from 0 and never meets the end iterator's position -1; the end is
// recognised by both tuples being empty.
bool TextIterator::equal(const TextIterator& other) const {
  return pos_ == other.pos_ || (tuple_.empty() && other.tuple_.empty());
}

TextInput::TextInput(std::vector<std::string> inputs, std::vector<Ptr<Vocab>> vocabs,
                     Ptr<Options> options)
    : DatasetBase(std::move(inputs), options), vocabs_(std::move(vocabs)) {
  for (const auto& text : paths_) files_.push_back(std::make_unique<std::istringstream>(text));
}

TextInput::Sample TextInput::next() {
  SentenceTuple tuple(pos_++);
  for (size_t i = 0; i < files_.size(); ++i) {
    std::string line;
    if (std::getline(*files_[i], line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // End-of-sentence is added even to a blank line, so a blank line still counts as a sentence.
      tuple.push_back(vocabs_[i]->encode(line, true, inference_));
    }
  }
  // A stream without a line leaves the tuple short, so the shortest text ends the corpus.
  return tuple.size() == files_.size() ? tuple : SentenceTuple(0);
}

TextInput::batch_ptr TextInput::toBatch(const std::vector<Sample>& samples) {
  return samplesToBatch(samples, vocabs_);
}

Ptr<CorpusBatch> samplesToBatch(const std::vector<SentenceTuple>& samples,
                                const std::vector<Ptr<Vocab>>& vocabs) {
  // The first sample sets the stream count for all, so every sample needs at least that many
  // streams.
  ABORT_IF(samples.empty() || samples.front().empty(), "A batch needs at least one sample");
  size_t streams = samples.front().size();
  std::vector<size_t> widths(streams, 0);
  std::vector<size_t> ids;
  for (const auto& sample : samples) {
    for (size_t j = 0; j < streams; ++j) widths[j] = std::max(widths[j], sample[j].size());
    ids.push_back(sample.getId());
  }
  std::vector<Ptr<SubBatch>> subBatches;
  for (size_t j = 0; j < streams; ++j) {
    auto sub = New<SubBatch>(samples.size(), widths[j], vocabs[j]);
    size_t words = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      // Only real words are written; the rest keeps the padding set by the constructor. Lengths 2
      // and 3 give width 3, 5 words, and cell 2 * 2 + 0 = 4 left as padding.
      for (size_t k = 0; k < samples[i][j].size(); ++k) {
        sub->data()[sub->locate(i, k)] = samples[i][j][k];
        sub->mask()[sub->locate(i, k)] = 1.f;
        ++words;
      }
    }
    sub->setWords(words);
    subBatches.push_back(sub);
  }
  auto batch = New<CorpusBatch>(subBatches);
  batch->setSentenceIds(ids);
  return batch;
}

}  // namespace data
}  // namespace marian
