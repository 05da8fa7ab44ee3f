#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/corpus_base.h"
#include "data/dataset.h"
#include "data/iterator_facade.h"
#include "data/vocab.h"

namespace marian {
namespace data {

class TextInput;

// Walks the samples of a TextInput. The default iterator is the end.
class TextIterator : public IteratorFacade<TextIterator, SentenceTuple const> {
public:
  TextIterator();
  explicit TextIterator(TextInput& corpus);

  bool equal(const TextIterator& other) const override;
  const SentenceTuple& dereference() const override { return tuple_; }
  void increment() override;

private:
  TextInput* corpus_;
  long long int pos_;
  SentenceTuple tuple_;
};

// An in-memory dataset: one text per stream, one sample per line (line
// feeds split, a trailing carriage return dropped). No length limit.
class TextInput : public DatasetBase<SentenceTuple, TextIterator, CorpusBatch> {
public:
  typedef SentenceTuple Sample;

  TextInput(std::vector<std::string> inputs, std::vector<Ptr<Vocab>> vocabs, Ptr<Options> options);
  virtual ~TextInput() {}

  // The next line of every stream encoded with end-of-sentence, id = line
  // number; the empty tuple once a stream is exhausted.
  Sample next() override;
  void shuffle() override {}
  void reset() override {}
  void prepare() override {}
  iterator begin() override { return iterator(*this); }
  iterator end() override { return iterator(); }

  // One time-major sub-batch per stream; word k of sample i at k * n + i.
  batch_ptr toBatch(const std::vector<Sample>& samples) override;

private:
  std::vector<std::unique_ptr<std::istringstream>> files_;
  std::vector<Ptr<Vocab>> vocabs_;
  size_t pos_{0};
};

// Builds a CorpusBatch of `samples` the way every text dataset does.
Ptr<CorpusBatch> samplesToBatch(const std::vector<SentenceTuple>& samples,
                                const std::vector<Ptr<Vocab>>& vocabs);

}  // namespace data
}  // namespace marian
