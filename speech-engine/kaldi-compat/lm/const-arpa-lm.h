// A backoff n-gram language model stored as one flat array of int32 words,
// queried in place. Each state (an n-gram with children or a backoff) holds
// its log-probability and backoff (float bits), its child count and its
// children as (word, child_info) pairs sorted by word. child_info is even
// for a leaf (its log-probability bits), odd and positive for a child state
// at a positive offset (child_info / 2), odd and negative for an entry of
// the overflow table. Log-probabilities are natural logs.
#ifndef KALDI_LM_CONST_ARPA_LM_H_
#define KALDI_LM_CONST_ARPA_LM_H_

#include <istream>
#include <ostream>
#include <vector>

#include "base/kaldi-common.h"

namespace kaldi {

class ConstArpaLm {
 public:
  ConstArpaLm() {}

  // A model from its parts: the state array, for each word the index of its
  // unigram state + 1 (0: none), and the overflow table (index + 1).
  // Raises an error if they are inconsistent.
  ConstArpaLm(int32 bos_symbol, int32 eos_symbol, int32 unk_symbol, int32 ngram_order,
              std::vector<int32> lm_states, std::vector<int64> unigram_states,
              std::vector<int64> overflow_buffer);

  // log p(word | hist), backing off as needed. Only the last order-1 words
  // of hist count; with an unknown-word symbol, words without a unigram are
  // mapped to it. -inf for a word without a unigram when there is no
  // unknown-word symbol.
  float GetNgramLogprob(const int32 word, const std::vector<int32> &hist) const;

  // True for the empty history, else if the history's state exists and has
  // children.
  bool HistoryStateExists(const std::vector<int32> &hist) const;

  // Reads the binary form (text mode is not supported); raises an error on
  // a malformed model.
  void Read(std::istream &is, bool binary);
  // Writes the binary form.
  void Write(std::ostream &os, bool binary) const;

  int32 BosSymbol() const { return bos_symbol_; }
  int32 EosSymbol() const { return eos_symbol_; }
  int32 UnkSymbol() const { return unk_symbol_; }
  int32 NgramOrder() const { return ngram_order_; }
  // The size of the unigram table: the words that can have n-grams are
  // 0 to NumWords() - 1.
  int32 NumWords() const { return static_cast<int32>(unigram_states_.size()); }

 private:
  void ReadOldFormat(std::istream &is);
  // Checks the header values and every pointer of the state array.
  void Validate() const;
  // Replaces words without a unigram state by the unknown-word symbol.
  void MapToUnk(int32 *word) const;
  // use(mapped, size) for words[0, size) with MapToUnk applied; copies the
  // words only when the mapping changes one of them.
  template <typename Use>
  auto WithUnkMapped(const int32 *words, size_t size, Use use) const;
  float LogprobRecurse(int32 word, const int32 *hist, size_t hist_size) const;
  // The state of a word sequence, or -1.
  int64 GetLmState(const int32 *seq, size_t size) const;
  // Finds word among the children of the state at `state`.
  bool GetChildInfo(int32 word, int64 state, int32 *child_info) const;
  // The child's state (-1 for a leaf) and log-probability.
  void DecodeChildInfo(int32 child_info, int64 parent, int64 *child_state, float *logprob) const;
  float FloatAt(int64 index) const;

  int32 bos_symbol_ = 0;
  int32 eos_symbol_ = 0;
  int32 unk_symbol_ = -1;
  int32 ngram_order_ = 0;
  std::vector<int32> lm_states_;
  std::vector<int64> unigram_states_;   // index + 1 of each word's state, 0 if none
  std::vector<int64> overflow_buffer_;  // index + 1 of far-away child states
};

}  // namespace kaldi

#endif  // KALDI_LM_CONST_ARPA_LM_H_
