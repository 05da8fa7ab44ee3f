// Rewrites a compiled grammar graph (HCLG with nonterminal arcs) into the
// form the grammar FST expects.
#ifndef KALDI_FSTEXT_GRAMMAR_FST_PREPARE_H_
#define KALDI_FSTEXT_GRAMMAR_FST_PREPARE_H_

#include <fst/fstlib.h>

#include "fstext/grammar-nonterminals.h"

namespace fst {

// Afterwards every state with nonterminal arcs has only arcs of one kind
// (split off through epsilon arcs where needed), states that call or leave
// a sub-graph carry the final weight kGrammarFstSpecialWeight as a marker,
// #nonterm_end arcs lead to a final state with weight One, and the start
// state has at most one #nonterm_begin arc per left-context phone. Errors on
// a graph without states or with misplaced nonterminal arcs.
void PrepareForGrammarFst(int32_t nonterm_phones_offset, VectorFst<StdArc> *fst);

}  // namespace fst

#endif  // KALDI_FSTEXT_GRAMMAR_FST_PREPARE_H_
