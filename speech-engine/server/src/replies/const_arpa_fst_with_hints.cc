/*
 * Passes queries on to lm_fst, replacing a hint word by hint_label on the way, so state ids are
 * lm_fst's own.
 */
#include "const_arpa_fst_with_hints.h"

namespace speech_engine {

ConstArpaFstWithHints::ConstArpaFstWithHints(const kaldi::ConstArpaLm &lm,
                                             kaldi::int32 first_hint_word_id,
                                             kaldi::int32 hint_label, float hint_cost)
    : lm_fst(lm),
      first_hint_word_id(first_hint_word_id),
      hint_label(hint_label),
      hint_cost(hint_cost) {}

ConstArpaFstWithHints::StateId ConstArpaFstWithHints::Start() { return lm_fst.Start(); }

ConstArpaFstWithHints::Weight ConstArpaFstWithHints::Final(StateId s) { return lm_fst.Final(s); }

bool ConstArpaFstWithHints::GetArc(StateId s, Label ilabel, fst::StdArc *oarc) {
  // With first_hint_word_id 1000, word 999 is looked up as itself, while 1000 and 1005 both get
  // hint_label's arc.
  if (ilabel < first_hint_word_id) return lm_fst.GetArc(s, ilabel, oarc);
  if (!lm_fst.GetArc(s, hint_label, oarc)) return false;
  // Reached only after a successful lookup, when oarc holds a weight to raise.
  oarc->weight = Weight(oarc->weight.Value() + hint_cost);
  return true;
}

}  // namespace speech_engine
