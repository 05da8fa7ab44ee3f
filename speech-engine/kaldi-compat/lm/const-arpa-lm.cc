/*
 * Holds a backoff n-gram model in flat integer arrays, reads and writes it in binary, and scores
 * words against it. A state in lm_states_ is a log probability, a backoff weight, a child count,
 * and then that many pairs of word and child info sorted by word. Unigram states are reached
 * through unigram_states_, longer n-grams by following child info from state to state. Loading
 * ends in Validate, because the lookups index the arrays without checking the pointers again.
 * Queries first map unknown words, then search the longest usable history and back off from there.
 */
#include "lm/const-arpa-lm.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "base/io-limits.h"

namespace kaldi {

namespace {

// Reads `count` raw values; false on a short stream (checked before the
// allocation where the stream can tell its size).
template <typename T>
bool ReadRawArray(std::istream &is, int64 count, std::vector<T> *out) {
  if (!CountFitsStream(is, count, sizeof(T))) return false;
  out->resize(count);
  if (count > 0) is.read(reinterpret_cast<char *>(out->data()), count * sizeof(T));
  return !is.fail();
}

}  // namespace

ConstArpaLm::ConstArpaLm(int32 bos_symbol, int32 eos_symbol, int32 unk_symbol, int32 ngram_order,
                         std::vector<int32> lm_states, std::vector<int64> unigram_states,
                         std::vector<int64> overflow_buffer)
    : bos_symbol_(bos_symbol),
      eos_symbol_(eos_symbol),
      unk_symbol_(unk_symbol),
      ngram_order_(ngram_order),
      lm_states_(std::move(lm_states)),
      unigram_states_(std::move(unigram_states)),
      overflow_buffer_(std::move(overflow_buffer)) {
  Validate();
}

void ConstArpaLm::Read(std::istream &is, bool binary) {
  if (!binary) KALDI_ERR << "text-mode reading is not implemented for ConstArpaLm.";
  // The older layout starts directly with a basic int32, whose leading size byte is 4, while the
  // current one starts with the text of a token. Peeking leaves the byte in place for whichever
  // reader follows.
  if (is.peek() == 4) {
    ReadOldFormat(is);
    Validate();
    return;
  }
  ExpectToken(is, binary, "<ConstArpaLm>");
  ExpectToken(is, binary, "<LmInfo>");
  ReadBasicType(is, binary, &bos_symbol_);
  ReadBasicType(is, binary, &eos_symbol_);
  ReadBasicType(is, binary, &unk_symbol_);
  ReadBasicType(is, binary, &ngram_order_);
  ExpectToken(is, binary, "</LmInfo>");

  ExpectToken(is, binary, "<LmStates>");
  int64 lm_states_size;
  // The state count is an int64 while the two counts further down are int32; Write uses the same
  // widths, and the two must change together.
  ReadBasicType(is, binary, &lm_states_size);
  if (!ReadRawArray(is, lm_states_size, &lm_states_))
    KALDI_ERR << "ConstArpaLm <LmStates> section reading failed.";
  ExpectToken(is, binary, "</LmStates>");

  ExpectToken(is, binary, "<LmUnigram>");
  int32 num_words;
  ReadBasicType(is, binary, &num_words);
  if (!ReadRawArray(is, num_words, &unigram_states_))
    KALDI_ERR << "ConstArpaLm <LmUnigram> section reading failed.";
  ExpectToken(is, binary, "</LmUnigram>");

  ExpectToken(is, binary, "<LmOverflow>");
  int32 overflow_size;
  ReadBasicType(is, binary, &overflow_size);
  if (!ReadRawArray(is, overflow_size, &overflow_buffer_))
    KALDI_ERR << "ConstArpaLm <LmOverflow> section reading failed.";
  ExpectToken(is, binary, "</LmOverflow>");
  ExpectToken(is, binary, "</ConstArpaLm>");
  // The sections refer to one another by index, so they can be checked only once all of them are
  // loaded.
  Validate();
}

void ConstArpaLm::ReadOldFormat(std::istream &is) {
  const bool binary = true;
  ReadBasicType(is, binary, &bos_symbol_);
  ReadBasicType(is, binary, &eos_symbol_);
  ReadBasicType(is, binary, &unk_symbol_);
  ReadBasicType(is, binary, &ngram_order_);
  int32 lm_states_size;
  ReadBasicType(is, binary, &lm_states_size);
  // In this layout each value has its own size byte, so an int32 takes 5 bytes and an int64 takes
  // 9: 1000 states entries need at least 5000 bytes. That is also why the values are read one by
  // one and not as a block.
  if (!CountFitsStream(is, lm_states_size, 1 + sizeof(int32)))
    KALDI_ERR << "ConstArpaLm <LmStates> section reading failed.";
  lm_states_.clear();
  for (int32 i = 0; i < lm_states_size; i++) {
    int32 word;
    ReadBasicType(is, binary, &word);
    lm_states_.push_back(word);
  }
  int32 num_words;
  ReadBasicType(is, binary, &num_words);
  if (!CountFitsStream(is, num_words, 1 + sizeof(int64)))
    KALDI_ERR << "ConstArpaLm <LmUnigram> section reading failed.";
  unigram_states_.clear();
  for (int32 i = 0; i < num_words; i++) {
    int64 value;
    ReadBasicType(is, binary, &value);
    unigram_states_.push_back(value);
  }
  int32 overflow_size;
  ReadBasicType(is, binary, &overflow_size);
  if (!CountFitsStream(is, overflow_size, 1 + sizeof(int64)))
    KALDI_ERR << "ConstArpaLm <LmOverflow> section reading failed.";
  overflow_buffer_.clear();
  for (int32 i = 0; i < overflow_size; i++) {
    int64 value;
    ReadBasicType(is, binary, &value);
    overflow_buffer_.push_back(value);
  }
}

void ConstArpaLm::Write(std::ostream &os, bool binary) const {
  if (!binary) KALDI_ERR << "text-mode writing is not implemented for ConstArpaLm.";
  WriteToken(os, binary, "<ConstArpaLm>");
  WriteToken(os, binary, "<LmInfo>");
  WriteBasicType(os, binary, bos_symbol_);
  WriteBasicType(os, binary, eos_symbol_);
  WriteBasicType(os, binary, unk_symbol_);
  WriteBasicType(os, binary, ngram_order_);
  WriteToken(os, binary, "</LmInfo>");
  WriteToken(os, binary, "<LmStates>");
  WriteBasicType(os, binary, static_cast<int64>(lm_states_.size()));
  // The arrays go out as raw memory, without per-element size bytes, in the byte order of the
  // host.
  os.write(reinterpret_cast<const char *>(lm_states_.data()), lm_states_.size() * sizeof(int32));
  WriteToken(os, binary, "</LmStates>");
  WriteToken(os, binary, "<LmUnigram>");
  WriteBasicType(os, binary, static_cast<int32>(unigram_states_.size()));
  os.write(reinterpret_cast<const char *>(unigram_states_.data()),
           unigram_states_.size() * sizeof(int64));
  WriteToken(os, binary, "</LmUnigram>");
  WriteToken(os, binary, "<LmOverflow>");
  WriteBasicType(os, binary, static_cast<int32>(overflow_buffer_.size()));
  os.write(reinterpret_cast<const char *>(overflow_buffer_.data()),
           overflow_buffer_.size() * sizeof(int64));
  WriteToken(os, binary, "</LmOverflow>");
  WriteToken(os, binary, "</ConstArpaLm>");
  // Stream errors are sticky, so one check here covers all the writes above.
  if (os.fail()) KALDI_ERR << "ConstArpaLm::Write, failed to write.";
}

void ConstArpaLm::Validate() const {
  int32 num_words = static_cast<int32>(unigram_states_.size());
  // Word ids index unigram_states_ and 0 is not accepted for a special symbol, so each must lie in
  // 1 .. num_words - 1. The unknown-word symbol may also be -1, which turns mapping off.
  if (ngram_order_ <= 0 || bos_symbol_ <= 0 || bos_symbol_ >= num_words || eos_symbol_ <= 0 ||
      eos_symbol_ >= num_words || unk_symbol_ >= num_words ||
      (unk_symbol_ <= 0 && unk_symbol_ != -1))
    KALDI_ERR << "ConstArpaLm: invalid header (order " << ngram_order_ << ", bos " << bos_symbol_
              << ", eos " << eos_symbol_ << ", unk " << unk_symbol_ << ", " << num_words
              << " words)";
  // Walks the states in order, noting where each starts, then checks that
  // every pointer lands on a state start.
  int64 size = static_cast<int64>(lm_states_.size());
  std::vector<bool> is_state(size, false);
  for (int64 i = 0; i < size;) {
    if (i + 3 > size) KALDI_ERR << "ConstArpaLm: truncated state at " << i;
    // The count is widened to int64 so that doubling it in the bounds check cannot overflow.
    int64 num_children = lm_states_[i + 2];
    if (num_children < 0 || i + 3 + 2 * num_children > size)
      KALDI_ERR << "ConstArpaLm: invalid child count at state " << i;
    is_state[i] = true;
    // A state takes 3 entries plus 2 per child: one at index 0 with 2 children fills 0 to 6, and
    // the next starts at 7.
    i += 3 + 2 * num_children;
  }
  // Stored pointers are one more than the index they mean, which leaves 0 free to say that a word
  // has no unigram state.
  auto valid_pointer = [&](int64 index_plus_one) {
    return index_plus_one > 0 && index_plus_one <= size && is_state[index_plus_one - 1];
  };
  for (int64 p : unigram_states_)
    if (p != 0 && !valid_pointer(p))
      KALDI_ERR << "ConstArpaLm: invalid unigram state pointer " << p;
  for (int64 p : overflow_buffer_)
    if (!valid_pointer(p)) KALDI_ERR << "ConstArpaLm: invalid overflow pointer " << p;
  // A second pass is needed because a child may lie after its parent, so is_state must be complete
  // first. The strides can rely on the child counts, which the first pass has bounded.
  for (int64 i = 0; i < size; i += 3 + 2 * static_cast<int64>(lm_states_[i + 2])) {
    int32 num_children = lm_states_[i + 2];
    for (int64 c = 0; c < num_children; c++) {
      int32 word = lm_states_[i + 3 + 2 * c], child_info = lm_states_[i + 4 + 2 * c];
      // The previous child's word is at i + 3 + 2 * (c - 1), which is i + 1 + 2 * c. Words must
      // rise strictly, as GetChildInfo searches them by halving.
      if (c > 0 && lm_states_[i + 1 + 2 * c] >= word)
        KALDI_ERR << "ConstArpaLm: children of state " << i << " not sorted";
      // An even value holds the log probability itself and points nowhere, so there is nothing to
      // check.
      if (child_info % 2 == 0) continue;
      if (child_info > 0) {
        if (!valid_pointer(i + child_info / 2 + 1))
          KALDI_ERR << "ConstArpaLm: invalid child offset at state " << i;
      } else if (-(child_info / 2) >= static_cast<int64>(overflow_buffer_.size())) {
        KALDI_ERR << "ConstArpaLm: invalid overflow index at state " << i;
      }
    }
  }
}

// Reads the bits of an int32 entry as a float; memcpy does this without breaking the aliasing
// rules. The index must lie within lm_states_.
float ConstArpaLm::FloatAt(int64 index) const {
  float f;
  std::memcpy(&f, &lm_states_[index], sizeof(f));
  return f;
}

// Replaces a word that is out of range or has no unigram state by the unknown-word symbol. Without
// such a symbol the word stays as it is, and LogprobRecurse later gives it minus infinity.
void ConstArpaLm::MapToUnk(int32 *word) const {
  if (unk_symbol_ == -1) return;
  if (*word < 0 || *word >= static_cast<int32>(unigram_states_.size()) ||
      unigram_states_[*word] == 0)
    *word = unk_symbol_;
}

// Calls use on the words after mapping, and copies them only when at least one changes, so the
// usual lookup allocates nothing. The pointer passed to use may belong to a local vector, so it
// must not be kept after the call.
template <typename Use>
auto ConstArpaLm::WithUnkMapped(const int32 *words, size_t size, Use use) const {
  size_t first_mapped = 0;
  for (; first_mapped < size; first_mapped++) {
    int32 mapped = words[first_mapped];
    MapToUnk(&mapped);
    if (mapped != words[first_mapped]) break;
  }
  if (first_mapped == size) return use(words, size);
  std::vector<int32> mapped_words(words, words + size);
  // Words before first_mapped were already found to map to themselves.
  for (size_t i = first_mapped; i < size; i++) MapToUnk(&mapped_words[i]);
  return use(mapped_words.data(), size);
}

float ConstArpaLm::GetNgramLogprob(const int32 word, const std::vector<int32> &hist) const {
  KALDI_ASSERT(ngram_order_ > 0);
  // Only the last order - 1 words can matter: with order 3 and five history words, keep is 2 and
  // the pointer starts at the fourth word.
  size_t keep = std::min(hist.size(), static_cast<size_t>(ngram_order_ - 1));
  int32 mapped_word = word;
  MapToUnk(&mapped_word);
  return WithUnkMapped(hist.data() + (hist.size() - keep), keep,
                       [this, mapped_word](const int32 *mapped_hist, size_t size) {
                         return LogprobRecurse(mapped_word, mapped_hist, size);
                       });
}

// Looks for the word among the children of the full history's state, and failing that drops the
// oldest history word and tries again, adding the backoff weight. If [1 3] has backoff -0.1 and no
// child 5, while 5 after [3] has -0.5, the result is -0.6. The recursion ends at the unigram, at
// most hist_size steps down.
float ConstArpaLm::LogprobRecurse(int32 word, const int32 *hist, size_t hist_size) const {
  if (hist_size == 0) {
    if (word < 0 || word >= static_cast<int32>(unigram_states_.size()) ||
        unigram_states_[word] == 0)
      return -std::numeric_limits<float>::infinity();
    return FloatAt(unigram_states_[word] - 1);
  }
  // Stays 0 when the history has no state of its own, so backing off from it costs nothing.
  float backoff_logprob = 0.0;
  int64 state = GetLmState(hist, hist_size);
  if (state >= 0) {
    int32 child_info;
    if (GetChildInfo(word, state, &child_info)) {
      int64 child_state;
      float logprob;
      DecodeChildInfo(child_info, state, &child_state, &logprob);
      return logprob;
    }
    backoff_logprob = FloatAt(state + 1);
  }
  return backoff_logprob + LogprobRecurse(word, hist + 1, hist_size - 1);
}

// The empty history counts as existing, which lets a caller that shortens a history word by word
// stop at the latest there. Otherwise the history must have a state with at least one child; a
// history of order words or more is refused without a search.
bool ConstArpaLm::HistoryStateExists(const std::vector<int32> &hist) const {
  if (hist.empty()) return true;
  if (hist.size() >= static_cast<size_t>(ngram_order_)) return false;
  int64 state = WithUnkMapped(
      hist.data(), hist.size(),
      [this](const int32 *mapped_hist, size_t size) { return GetLmState(mapped_hist, size); });
  return state >= 0 && lm_states_[state + 2] > 0;
}

// Follows the sequence from the unigram state of its first word, one child per further word, and
// returns the index of the last state. The result is -1 for an empty sequence, a missing word, or
// an n-gram stored without a state of its own, even though that n-gram has a probability.
int64 ConstArpaLm::GetLmState(const int32 *seq, size_t size) const {
  if (size == 0) return -1;
  if (seq[0] < 0 || seq[0] >= static_cast<int32>(unigram_states_.size()) ||
      unigram_states_[seq[0]] == 0)
    return -1;
  int64 parent = unigram_states_[seq[0]] - 1;
  for (size_t i = 1; i < size; i++) {
    int32 child_info;
    if (!GetChildInfo(seq[i], parent, &child_info)) return -1;
    int64 child_state;
    float logprob;
    DecodeChildInfo(child_info, parent, &child_state, &logprob);
    if (child_state < 0) return -1;
    parent = child_state;
  }
  return parent;
}

bool ConstArpaLm::GetChildInfo(int32 word, int64 state, int32 *child_info) const {
  int32 num_children = lm_states_[state + 2];
  const int32 *children = &lm_states_[state + 3];
  int32 lo = 0, hi = num_children;
  // Narrows to the first child whose word is not less than the one sought; lo equals num_children
  // when there is none, hence the range test below.
  while (lo < hi) {
    int32 mid = lo + (hi - lo) / 2;
    if (children[2 * static_cast<size_t>(mid)] < word)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < num_children && children[2 * static_cast<size_t>(lo)] == word) {
    *child_info = children[2 * static_cast<size_t>(lo) + 1];
    return true;
  }
  return false;
}

// Unpacks child info by its lowest bit. Even means a leaf: the 32 bits are the log probability and
// there is no state. Odd and positive is an offset from the parent: 15 leads to parent + 7. Odd
// and negative selects an overflow entry: -5 / 2 truncates to -2, so entry 2 is used, less one
// because it is stored one too high. In both odd cases the log probability is the first entry of
// the child state.
void ConstArpaLm::DecodeChildInfo(int32 child_info, int64 parent, int64 *child_state,
                                  float *logprob) const {
  if (child_info % 2 == 0) {
    *child_state = -1;
    std::memcpy(logprob, &child_info, sizeof(*logprob));
  } else {
    if (child_info > 0)
      *child_state = parent + child_info / 2;
    else
      *child_state = overflow_buffer_[-(child_info / 2)] - 1;
    *logprob = FloatAt(*child_state);
  }
}

}  // namespace kaldi
