// How grammar graphs encode nonterminals. Nonterminal phone ids are offsets
// from #nonterm_bos; an HCLG input label above kNontermBigNumber encodes a
// (nonterminal, left-context phone) pair.
#ifndef KALDI_FSTEXT_GRAMMAR_NONTERMINALS_H_
#define KALDI_FSTEXT_GRAMMAR_NONTERMINALS_H_

#include <cstdint>

namespace fst {

enum NonterminalValues {
  kNontermBos = 0,          // left context "no previous phone"
  kNontermBegin = 1,        // entry arcs of a sub-FST
  kNontermEnd = 2,          // exit arcs of a sub-FST
  kNontermReenter = 3,      // return arcs after a call
  kNontermUserDefined = 4,  // the first user nonterminal
  kNontermMediumNumber = 1000,
  kNontermBigNumber = 10000000
};

// Final weight that marks a state whose arcs are nonterminal arcs.
constexpr float kGrammarFstSpecialWeight = 4096.0;

// The smallest multiple of 1000 strictly greater than the offset: a label
// encodes (n, p) as kNontermBigNumber + n * multiple + p.
inline int32_t GetEncodingMultiple(int32_t nonterm_phones_offset) {
  int32_t medium_number = static_cast<int32_t>(kNontermMediumNumber);
  return medium_number * ((nonterm_phones_offset + medium_number) / medium_number);
}

}  // namespace fst

#endif  // KALDI_FSTEXT_GRAMMAR_NONTERMINALS_H_
