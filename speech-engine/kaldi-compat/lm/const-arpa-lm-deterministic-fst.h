// A const ARPA model seen as a deterministic on-demand FST: a state is a word
// history, the arc for a word carries the n-gram cost of that word after the
// history, and the final weight is the end-of-sentence cost.
#ifndef KALDI_LM_CONST_ARPA_LM_DETERMINISTIC_FST_H_
#define KALDI_LM_CONST_ARPA_LM_DETERMINISTIC_FST_H_

#include <fst/fstlib.h>

#include <unordered_map>
#include <utility>
#include <vector>

#include "base/kaldi-common.h"
#include "fstext/deterministic-fst.h"
#include "lm/const-arpa-lm.h"
#include "util/stl-utils.h"

namespace kaldi {

class ConstArpaLmDeterministicFst : public fst::DeterministicOnDemandFst<fst::StdArc> {
 public:
  typedef fst::StdArc::Weight Weight;
  typedef fst::StdArc::StateId StateId;
  typedef fst::StdArc::Label Label;

  // lm must outlive this object. State 0 is the history [<s>].
  explicit ConstArpaLmDeterministicFst(const ConstArpaLm &lm);

  StateId Start() override { return start_state_; }

  // The cost of the end-of-sentence symbol after the state's history; Zero
  // when the model cannot score it.
  Weight Final(StateId s) override;

  // The arc for word ilabel: its n-gram cost, leading to the history
  // extended by the word and cut to its longest suffix that the model holds
  // as a state with children. False when the model cannot score the word.
  bool GetArc(StateId s, Label ilabel, fst::StdArc *oarc) override;

 private:
  struct HistoryHash {
    size_t operator()(const std::vector<Label> &v) const {
      size_t ans = 0;
      for (Label l : v) ans = ans * 7853 + static_cast<size_t>(l);
      return ans;
    }
  };
  typedef std::unordered_map<std::vector<Label>, StateId, HistoryHash> MapType;

  StateId start_state_;
  MapType wseq_to_state_;
  // The arcs GetArc has found, by state and word.
  std::unordered_map<std::pair<StateId, Label>, fst::StdArc, PairHasher<StateId, Label> > arcs_;
  std::vector<const std::vector<Label> *> state_to_wseq_;  // keys of wseq_to_state_
  std::vector<Label> next_wseq_;                           // GetArc's scratch for the next history
  const ConstArpaLm &lm_;
};

}  // namespace kaldi

#endif  // KALDI_LM_CONST_ARPA_LM_DETERMINISTIC_FST_H_
