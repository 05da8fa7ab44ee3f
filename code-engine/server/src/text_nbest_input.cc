/*
 * Reads source sentences and their candidates from texts held in memory: the last text is the
 * n-best list, the ones before it hold source lines. TextNBestInput::next() finds a candidate's
 * source by group number, encodes both sides and returns them as one tuple, and the iterator
 * treats an empty tuple as the end. Reading consumes the streams, so an input can be iterated
 * once, and group numbers must not decrease.
 */
#include "text_nbest_input.h"

#include "common/logging.h"
#include "data/text_input.h"

namespace marian {
namespace data {
namespace {

const std::string kFieldSeparator = " ||| ";

// The fields of an n-best line, empty ones kept; aborts below four.
std::vector<std::string> nbestFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type found = line.find(kFieldSeparator, start);
    if (found == std::string::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, found - start));
    start = found + kFieldSeparator.size();
  }
  ABORT_IF(fields.size() <= 3, "Too few fields ({}) in line \"{}\", is this a correct n-best list?",
           fields.size(), line);
  return fields;
}

}  // namespace

int numFromNbest(const std::string& line) { return std::stoi(nbestFields(line)[0]); }

std::string lineFromNbest(const std::string& line) { return nbestFields(line)[1]; }

TextNBestIterator::TextNBestIterator() : input_(nullptr), pos_(-1), tuple_(0) {}

TextNBestIterator::TextNBestIterator(TextNBestInput& input)
    : input_(&input), pos_(0), tuple_(input.next()) {}

bool TextNBestIterator::equal(const TextNBestIterator& other) const {
  // An end iterator has position -1 and an empty tuple, so a running iterator meets it once next()
  // returns nothing more.
  return pos_ == other.pos_ || (tuple_.empty() && other.tuple_.empty());
}

void TextNBestIterator::increment() {
  tuple_ = input_->next();
  ++pos_;
}

TextNBestInput::TextNBestInput(std::vector<std::string> texts, std::vector<Ptr<Vocab>> vocabularies,
                               Ptr<Options> options)
    : DatasetBase(std::move(texts), options), vocabularies_(std::move(vocabularies)) {
  max_length_ = options_->get<size_t>("max-length");
  max_length_crop_ = options_->get<bool>("max-length-crop");
  ABORT_IF(paths_.empty(), "An n-best input needs at least the n-best text");
  ABORT_IF(vocabularies_.size() != paths_.size(), "An n-best input needs {} vocabularies, got {}",
           paths_.size(), vocabularies_.size());
  // Cropping to zero would leave no last word to overwrite with the end-of-sentence id.
  ABORT_IF(max_length_crop_ && max_length_ == 0,
           "Option 'max-length' must be at least 1 when 'max-length-crop' is on");
  // Here paths_ holds the texts themselves, not file names.
  for (const auto& text : paths_) streams_.push_back(std::make_unique<std::istringstream>(text));
}

void TextNBestInput::addWordsToSentenceTuple(const std::string& line, size_t i,
                                             SentenceTuple& sample) const {
  Words words = vocabularies_[i]->encode(line, true, inference_);
  ABORT_IF(words.empty(), "Empty input sequences are presently untested");
  // With a limit of 12, 15 words become 12, the twelfth replaced by the end-of-sentence id so that
  // the sequence stays terminated.
  if (max_length_crop_ && words.size() > max_length_) {
    words.resize(max_length_);
    words.back() = vocabularies_[i]->getEosId();
  }
  sample.push_back(words);
}

TextNBestInput::Sample TextNBestInput::next() {
  const size_t sources = streams_.size() - 1;
  for (;;) {
    // The id is taken before the length check, so a skipped line uses up its number and later
    // samples keep ids that match their n-best lines.
    SentenceTuple sample(next_id_++);
    last_lines_.resize(sources);
    std::string line;
    if (std::getline(*streams_.back(), line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      int number = numFromNbest(line);
      std::string candidate = lineFromNbest(line);
      for (size_t i = 0; i < sources; ++i) {
        // A higher number starts a new group and reads the next source line; candidates with the
        // same number reuse the line kept in last_lines_.
        if (number > last_number_)
          ABORT_IF(!std::getline(*streams_[i], last_lines_[i]), "Too few lines in input {}", i);
        addWordsToSentenceTuple(last_lines_[i], i, sample);
      }
      addWordsToSentenceTuple(candidate, sources, sample);
      last_number_ = number;
    }
    // At the end of the n-best text nothing was added to the sample, so its size falls short.
    if (sample.size() != streams_.size()) return SentenceTuple(0);
    bool fits = true;
    // Without cropping, an overlong side drops the whole sample and the loop tries the next line.
    for (const auto& words : sample) fits = fits && !words.empty() && words.size() <= max_length_;
    if (fits) return sample;
  }
}

TextNBestInput::batch_ptr TextNBestInput::toBatch(const std::vector<Sample>& samples) {
  return samplesToBatch(samples, vocabularies_);
}

}  // namespace data
}  // namespace marian
