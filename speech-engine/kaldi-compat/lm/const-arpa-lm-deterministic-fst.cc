#include "lm/const-arpa-lm-deterministic-fst.h"

#include <limits>
#include <utility>

namespace kaldi {

ConstArpaLmDeterministicFst::ConstArpaLmDeterministicFst(const ConstArpaLm &lm) : lm_(lm) {
  std::vector<Label> bos_state(1, lm_.BosSymbol());
  auto inserted = wseq_to_state_.emplace(bos_state, 0);
  // Pointers to keys stay valid when an unordered_map rehashes, so each history is stored once.
  state_to_wseq_.push_back(&inserted.first->first);
  start_state_ = 0;
}

fst::StdArc::Weight ConstArpaLmDeterministicFst::Final(StateId s) {
  KALDI_ASSERT(static_cast<size_t>(s) < state_to_wseq_.size());
  const std::vector<Label> &wseq = *state_to_wseq_[s];
  float logprob = lm_.GetNgramLogprob(lm_.EosSymbol(), wseq);
  if (logprob == -std::numeric_limits<float>::infinity()) return Weight::Zero();
  return Weight(-logprob);
}

bool ConstArpaLmDeterministicFst::GetArc(StateId s, Label ilabel, fst::StdArc *oarc) {
  KALDI_ASSERT(static_cast<size_t>(s) < state_to_wseq_.size());
  auto found = arcs_.find({s, ilabel});
  if (found != arcs_.end()) {
    *oarc = found->second;
    return true;
  }
  const std::vector<Label> &wseq = *state_to_wseq_[s];
  float logprob = lm_.GetNgramLogprob(ilabel, wseq);
  if (logprob == -std::numeric_limits<float>::infinity()) return false;

  // The next history: the word appended, at most order - 1 words, then cut
  // from the front until the model holds it as a state with children. It is
  // built in next_wseq_ and copied only for a state not seen before.
  next_wseq_.assign(wseq.begin(), wseq.end());
  next_wseq_.push_back(ilabel);
  while (next_wseq_.size() >= static_cast<size_t>(lm_.NgramOrder()))
    next_wseq_.erase(next_wseq_.begin());
  while (!lm_.HistoryStateExists(next_wseq_)) {
    KALDI_ASSERT(!next_wseq_.empty());
    next_wseq_.erase(next_wseq_.begin());
  }

  auto existing = wseq_to_state_.find(next_wseq_);
  if (existing == wseq_to_state_.end()) {
    existing =
        wseq_to_state_.emplace(next_wseq_, static_cast<StateId>(state_to_wseq_.size())).first;
    state_to_wseq_.push_back(&existing->first);
  }

  oarc->ilabel = ilabel;
  oarc->olabel = ilabel;
  oarc->nextstate = existing->second;
  oarc->weight = Weight(-logprob);
  arcs_.emplace(std::make_pair(s, ilabel), *oarc);
  return true;
}

}  // namespace kaldi
