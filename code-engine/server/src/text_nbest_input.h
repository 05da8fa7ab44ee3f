#ifndef CODE_ENGINE_TEXT_NBEST_INPUT_H_
#define CODE_ENGINE_TEXT_NBEST_INPUT_H_

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "common/options.h"
#include "data/corpus_base.h"
#include "data/dataset.h"
#include "data/iterator_facade.h"
#include "data/vocab.h"

namespace marian {
namespace data {

// The sentence number (field 0) of an n-best line, read as a base-10
// integer. Aborts when the line has three fields or fewer; throws
// std::invalid_argument or std::out_of_range when field 0 is no 32-bit number.
int numFromNbest(const std::string& line);
// The candidate text (field 1) of an n-best line; aborts like numFromNbest.
std::string lineFromNbest(const std::string& line);

class TextNBestInput;

// Walks the samples of a TextNBestInput. The default iterator is the end.
class TextNBestIterator : public IteratorFacade<TextNBestIterator, SentenceTuple const> {
 public:
  TextNBestIterator();
  explicit TextNBestIterator(TextNBestInput& input);

  bool equal(const TextNBestIterator& other) const override;
  const SentenceTuple& dereference() const override { return tuple_; }
  void increment() override;

 private:
  TextNBestInput* input_;
  long long int pos_;
  SentenceTuple tuple_;
};

// An in-memory dataset of pairs to score. The last text is an n-best text
// (lines "number ||| candidate ||| ... ||| ...", at least four fields), the
// others are source texts with one sentence per line. Every n-best line
// gives one sample: the current line of each source text, then the
// candidate, with the line's 0-based position as the sample id. Each time
// the sentence number grows past the last one, every source text moves to
// its next line. A line with a side longer than "max-length" is skipped
// (its id stays used) unless "max-length-crop" cuts that side to
// "max-length" words ending in end-of-sentence. Read once; not rewindable.
class TextNBestInput : public DatasetBase<SentenceTuple, TextNBestIterator, CorpusBatch> {
 public:
  typedef SentenceTuple Sample;

  // `texts` and `vocabularies` correspond one to one. Reads "max-length" and
  // "max-length-crop" (both required); aborts on a "max-length" of 0 with
  // cropping on, which leaves no room for the end-of-sentence mark.
  TextNBestInput(std::vector<std::string> texts, std::vector<Ptr<Vocab>> vocabularies,
                 Ptr<Options> options);
  virtual ~TextNBestInput() {}

  iterator begin() override { return iterator(*this); }
  iterator end() override { return iterator(); }
  void shuffle() override {}
  // The next accepted sample, or an empty sample once the n-best text ends.
  // Aborts "Too few lines in input {}" when a source text has no line for a
  // new sentence number, and on a side that encodes to no words.
  Sample next() override;
  // One time-major sub-batch per stream; word k of sample i at k * n + i.
  batch_ptr toBatch(const std::vector<Sample>& samples) override;
  void reset() override {}
  void prepare() override {}
  void restore(Ptr<TrainingState>) override {}

  // Appends the words of `line`, encoded with stream i's vocabulary and the
  // end-of-sentence mark, to `sample` (cropped when "max-length-crop").
  void addWordsToSentenceTuple(const std::string& line, size_t i, SentenceTuple& sample) const;

 private:
  std::vector<std::unique_ptr<std::istringstream>> streams_;
  std::vector<Ptr<Vocab>> vocabularies_;
  uint64_t next_id_{0};
  uint64_t max_length_;
  bool max_length_crop_;
  int32_t last_number_{-1};
  std::vector<std::string> last_lines_;  // current line of each source stream
};

}  // namespace data
}  // namespace marian

#endif  // CODE_ENGINE_TEXT_NBEST_INPUT_H_
