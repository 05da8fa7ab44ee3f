// A const ARPA model as a deterministic on-demand FST in which every hint
// word (an id at or above first_hint_word_id) is scored as the nonterminal
// word hint_label plus a fixed cost.
#ifndef SPEECH_ENGINE_SERVER_SRC_REPLIES_CONST_ARPA_FST_WITH_HINTS_H_
#define SPEECH_ENGINE_SERVER_SRC_REPLIES_CONST_ARPA_FST_WITH_HINTS_H_

#include "base/kaldi-types.h"
#include "fstext/deterministic-fst.h"
#include "lm/const-arpa-lm-deterministic-fst.h"
#include "lm/const-arpa-lm.h"

namespace speech_engine {

class ConstArpaFstWithHints : public fst::DeterministicOnDemandFst<fst::StdArc> {
 public:
  // lm must outlive this object.
  ConstArpaFstWithHints(const kaldi::ConstArpaLm &lm, kaldi::int32 first_hint_word_id,
                        kaldi::int32 hint_label, float hint_cost);

  StateId Start() override;
  Weight Final(StateId s) override;
  // For a hint word: the arc of hint_label, its weight raised by hint_cost;
  // its labels are hint_label's, its next state the history extended by it.
  bool GetArc(StateId s, Label ilabel, fst::StdArc *oarc) override;

 private:
  kaldi::ConstArpaLmDeterministicFst lm_fst;  // its state table grows with queries
  kaldi::int32 first_hint_word_id;
  kaldi::int32 hint_label;
  float hint_cost;
};

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_REPLIES_CONST_ARPA_FST_WITH_HINTS_H_
