/*
 * Numbers the transitions of an acoustic model and keeps their log-probabilities. Each sorted
 * tuple of phone, HMM state and pdfs is a transition state, counted from 1, and each transition
 * out of it gets a consecutive transition id, also from 1, which leaves 0 free to mean none.
 * ComputeDerived builds the tables between the two numberings from the tuples and the topology,
 * and the accessors are lookups in them. Both the constructor and Read go through the same order:
 * tables, log-probabilities, the values derived from those, then Check.
 */
#include "hmm/transition-model.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/io-limits.h"

namespace kaldi {

TransitionModel::TransitionModel(const HmmTopology &topo, const std::vector<Tuple> &tuples)
    : topo_(topo), tuples_(tuples), num_pdfs_(0) {
  // TupleToTransitionState uses binary search, so the order must be strict. An empty list passes
  // here and is refused by Check.
  for (size_t i = 1; i < tuples_.size(); i++)
    if (!(tuples_[i - 1] < tuples_[i]))
      KALDI_ERR << "TransitionModel: tuples not sorted and unique";
  ComputeDerived();
  // Needs the id tables just built, and in turn fills the log-probabilities that the next call
  // reads.
  InitializeProbs();
  ComputeDerivedOfProbs();
  Check();
}

// Expects a transition state from 1 to the number of tuples. The HMM state needs no check here
// because CountTransitionIds has already refused tuples that name a wrong one.
const HmmTopology::HmmState &TransitionModel::TopologyState(int32 trans_state) const {
  const Tuple &tuple = tuples_[trans_state - 1];
  return topo_.TopologyForPhone(tuple.phone)[tuple.hmm_state];
}

// Counts in 64 bits so that the sum can be compared with the int32 limit before any table is sized
// by it. It also validates each tuple's HMM state, which the code after it relies on for indexing.
int64 TransitionModel::CountTransitionIds() const {
  int64 count = 0;
  for (size_t i = 0; i < tuples_.size(); i++) {
    const Tuple &tuple = tuples_[i];
    const HmmTopology::TopologyEntry &entry = topo_.TopologyForPhone(tuple.phone);
    // The last state of an entry is final and has no transitions to number, so in an entry of 4
    // states only 0 to 2 are accepted.
    if (tuple.hmm_state < 0 || tuple.hmm_state >= static_cast<int32>(entry.size()) - 1)
      KALDI_ERR << "TransitionModel: tuple " << i << " names HMM state " << tuple.hmm_state
                << " of phone " << tuple.phone << ", which has " << entry.size() - 1
                << " emitting states";
    count += static_cast<int64>(entry[tuple.hmm_state].transitions.size());
  }
  return count;
}

void TransitionModel::ComputeDerived() {
  // The limit itself is refused too, because the tables need one more than the number of ids to
  // fit in an int32.
  if (CountTransitionIds() >= std::numeric_limits<int32>::max())
    KALDI_ERR << "TransitionModel: more transition ids than an int32 holds";
  // Slot 0 is unused, and the extra slot at the end holds the id after the last one, so that every
  // state's ids run from state2id_[s] up to state2id_[s + 1]. Two states with two transitions each
  // give 0, 1, 3, 5.
  state2id_.assign(tuples_.size() + 2, 0);
  int32 cur_transition_id = 1;
  num_pdfs_ = 0;
  // Goes one past the last tuple to write that end marker.
  for (size_t tstate = 1; tstate <= tuples_.size() + 1; tstate++) {
    state2id_[tstate] = cur_transition_id;
    if (tstate <= tuples_.size()) {
      const Tuple &tuple = tuples_[tstate - 1];
      const HmmTopology::TopologyEntry &entry = topo_.TopologyForPhone(tuple.phone);
      if (tuple.forward_pdf < 0 || tuple.self_loop_pdf < 0)
        KALDI_ERR << "TransitionModel: tuple " << tstate - 1 << " has a negative pdf";
      // The pdf count is the largest pdf plus one, an int32 too.
      if (std::max(tuple.forward_pdf, tuple.self_loop_pdf) == std::numeric_limits<int32>::max())
        KALDI_ERR << "TransitionModel: tuple " << tstate - 1 << " has a pdf past the int32 range";
      num_pdfs_ = std::max(num_pdfs_, 1 + tuple.forward_pdf);
      num_pdfs_ = std::max(num_pdfs_, 1 + tuple.self_loop_pdf);
      cur_transition_id += static_cast<int32>(entry[tuple.hmm_state].transitions.size());
    }
  }
  // The counter now stands at the number of ids plus one, which makes room for the unused slot 0.
  // In the example of two states, id2state_ becomes 0, 1, 1, 2, 2.
  id2state_.assign(cur_transition_id, 0);
  id2pdf_id_.assign(cur_transition_id, 0);
  for (size_t tstate = 1; tstate <= tuples_.size(); tstate++) {
    for (int32 tid = state2id_[tstate]; tid < state2id_[tstate + 1]; tid++) {
      // Must be set before the next statement, since IsSelfLoop finds the state of the id through
      // id2state_.
      id2state_[tid] = static_cast<int32>(tstate);
      id2pdf_id_[tid] =
          IsSelfLoop(tid) ? tuples_[tstate - 1].self_loop_pdf : tuples_[tstate - 1].forward_pdf;
    }
  }
}

// Takes the starting probabilities from the topology, so all transition states of the same phone
// and HMM state begin with equal values.
void TransitionModel::InitializeProbs() {
  log_probs_.Resize(NumTransitionIds() + 1);
  for (int32 trans_id = 1; trans_id <= NumTransitionIds(); trans_id++) {
    int32 trans_state = id2state_[trans_id];
    // The ids of a state follow the order of its transitions in the topology, so the distance from
    // its first id is the index there.
    int32 trans_index = trans_id - state2id_[trans_state];
    BaseFloat prob = TopologyState(trans_state).transitions[trans_index].second;
    if (prob <= 0.0) KALDI_ERR << "TransitionModel::InitializeProbs, zero probability in topology.";
    log_probs_(trans_id) = Log(prob);
  }
}

// Stores for each state the log of one minus its self-loop probability: a self-loop of 0.75 gives
// log 0.25. Has to run again whenever log_probs_ changes.
void TransitionModel::ComputeDerivedOfProbs() {
  non_self_loop_log_probs_.Resize(NumTransitionStates() + 1);
  for (int32 tstate = 1; tstate <= NumTransitionStates(); tstate++) {
    int32 tid = SelfLoopOf(tstate);
    if (tid == 0) {
      // Without a self-loop the state is always left, and log 1 = 0 makes later subtractions of
      // this value do nothing.
      non_self_loop_log_probs_(tstate) = 0.0;
    } else {
      BaseFloat self_loop_prob = Exp(GetTransitionLogProb(tid)),
                non_self_loop_prob = 1.0 - self_loop_prob;
      // A self-loop log-probability of 0 means probability 1 and leaves nothing for the other
      // transitions. The floor keeps the logarithm finite.
      if (non_self_loop_prob <= 0.0) {
        KALDI_WARN << "ComputeDerivedOfProbs(): non-self-loop prob is " << non_self_loop_prob;
        non_self_loop_prob = 1.0e-10;
      }
      non_self_loop_log_probs_(tstate) = Log(non_self_loop_prob);
    }
  }
}

void TransitionModel::Read(std::istream &is, bool binary) {
  ExpectToken(is, binary, "<TransitionModel>");
  topo_.Read(is, binary);
  std::string token;
  ReadToken(is, binary, &token);
  if (token != "<Triples>" && token != "<Tuples>")
    KALDI_ERR << "TransitionModel::Read, expected <Triples> or <Tuples>, got " << token;
  // The <Triples> form has one pdf per tuple, which then serves both the forward transitions and
  // the self-loop.
  bool has_self_loop_pdf = (token == "<Tuples>");
  int32 size;
  ReadBasicType(is, binary, &size);
  if (size < 0) KALDI_ERR << "TransitionModel::Read, invalid tuple count " << size;
  // Each tuple holds three or four integers: 5 bytes each in binary, at
  // least 2 characters each in text.
  const int64 values_per_tuple = has_self_loop_pdf ? 4 : 3;
  // Done before the loop, so that a corrupt count raises an error instead of filling memory with
  // tuples.
  CheckCountFitsStream(is, size, values_per_tuple * (binary ? 5 : 2),
                       "TransitionModel::Read, <Tuples>/<Triples>");
  // Drops the tuples of an earlier model when the object is read into again.
  tuples_.clear();
  for (int32 i = 0; i < size; i++) {
    Tuple tuple;
    ReadBasicType(is, binary, &tuple.phone);
    ReadBasicType(is, binary, &tuple.hmm_state);
    ReadBasicType(is, binary, &tuple.forward_pdf);
    if (has_self_loop_pdf)
      ReadBasicType(is, binary, &tuple.self_loop_pdf);
    else
      tuple.self_loop_pdf = tuple.forward_pdf;
    tuples_.push_back(tuple);
  }
  std::string closing = has_self_loop_pdf ? "</Tuples>" : "</Triples>";
  ExpectToken(is, binary, closing);
  // <LogProbs> holds one float per transition id: 4 bytes each in binary,
  // at least 2 characters each in text.
  CheckCountFitsStream(is, CountTransitionIds(), binary ? 4 : 2,
                       "TransitionModel::Read, transition ids of <LogProbs>");
  // The tables must exist before the log-probabilities are read, because NumTransitionIds() gives
  // the size they are checked against.
  ComputeDerived();
  ExpectToken(is, binary, "<LogProbs>");
  log_probs_.Read(is, binary);
  // The vector includes the unused element 0, hence one more than the number of ids.
  if (log_probs_.Dim() != NumTransitionIds() + 1)
    KALDI_ERR << "TransitionModel::Read, " << log_probs_.Dim() << " log-probabilities for "
              << NumTransitionIds() << " transition ids";
  ExpectToken(is, binary, "</LogProbs>");
  ExpectToken(is, binary, "</TransitionModel>");
  ComputeDerivedOfProbs();
  // Order and uniqueness of the tuples read are verified here, through the lookup of each tuple,
  // and not while reading.
  Check();
}

// Mirrors Read token by token. Line breaks are written in text mode only.
void TransitionModel::Write(std::ostream &os, bool binary) const {
  bool is_hmm = IsHmm();
  WriteToken(os, binary, "<TransitionModel>");
  if (!binary) os << "\n";
  topo_.Write(os, binary);
  // The shorter form leaves out the self-loop pdf, and Read restores it from the forward pdf, so a
  // round trip needs the two to be equal.
  WriteToken(os, binary, is_hmm ? "<Triples>" : "<Tuples>");
  WriteBasicType(os, binary, static_cast<int32>(tuples_.size()));
  if (!binary) os << "\n";
  for (const Tuple &tuple : tuples_) {
    WriteBasicType(os, binary, tuple.phone);
    WriteBasicType(os, binary, tuple.hmm_state);
    WriteBasicType(os, binary, tuple.forward_pdf);
    if (!is_hmm) WriteBasicType(os, binary, tuple.self_loop_pdf);
    if (!binary) os << "\n";
  }
  WriteToken(os, binary, is_hmm ? "</Triples>" : "</Tuples>");
  if (!binary) os << "\n";
  WriteToken(os, binary, "<LogProbs>");
  if (!binary) os << "\n";
  log_probs_.Write(os, binary);
  WriteToken(os, binary, "</LogProbs>");
  if (!binary) os << "\n";
  WriteToken(os, binary, "</TransitionModel>");
  if (!binary) os << "\n";
}

void TransitionModel::Check() const {
  if (NumTransitionIds() == 0 || NumTransitionStates() == 0)
    KALDI_ERR << "TransitionModel::Check(), empty model.";
  // Each id must survive the trip to its state and index and back.
  for (int32 tid = 1; tid <= NumTransitionIds(); tid++) {
    int32 tstate = TransitionIdToTransitionState(tid);
    int32 index = TransitionIdToTransitionIndex(tid);
    KALDI_ASSERT(tstate > 0 && tstate < static_cast<int32>(state2id_.size()) && index >= 0);
    KALDI_ASSERT(tid == PairToTransitionId(tstate, index));
  }
  // The search returns the first of equal tuples. If tuples 4 and 5 are the same, looking up the
  // second gives the state of the first, which is reported as a repeat.
  for (int32 tstate = 1; tstate <= NumTransitionStates(); tstate++) {
    const Tuple &tuple = tuples_[tstate - 1];
    // Raises "tuple not found" for tuples out of order.
    if (TupleToTransitionState(tuple.phone, tuple.hmm_state, tuple.forward_pdf,
                               tuple.self_loop_pdf) != tstate)
      KALDI_ERR << "TransitionModel::Check(), tuple " << tstate - 1 << " is repeated.";
  }
  for (int32 tid = 1; tid <= NumTransitionIds(); tid++) {
    BaseFloat log_prob = log_probs_(tid);
    // Written as a negation so that NaN, for which every comparison is false, is caught as well.
    // Exactly 0, probability 1, is allowed.
    if (!(log_prob <= 0.0) || !KALDI_ISFINITE(log_prob))
      KALDI_ERR << "TransitionModel::Check(), invalid log-probability " << log_prob
                << " of transition id " << tid;
  }
}

// Returns the largest phone id, not how many there are: phones 1, 2 and 5 give 5. This relies on
// the list being ascending.
int32 TransitionModel::NumPhones() const {
  const std::vector<int32> &phones = topo_.GetPhones();
  return phones.empty() ? 0 : phones.back();
}

int32 TransitionModel::NumTransitionIndices(int32 trans_state) const {
  KALDI_ASSERT(static_cast<size_t>(trans_state) <= tuples_.size() && trans_state > 0);
  // Works for the last state as well, thanks to the end marker in state2id_.
  return state2id_[trans_state + 1] - state2id_[trans_state];
}

// The position in the sorted tuples plus one is the transition state. GetHmmAsFsa passes pdfs
// computed by the tree, so a tree that does not belong to this model can end in the error below.
int32 TransitionModel::TupleToTransitionState(int32 phone, int32 hmm_state, int32 pdf,
                                              int32 self_loop_pdf) const {
  Tuple tuple(phone, hmm_state, pdf, self_loop_pdf);
  auto iter = std::lower_bound(tuples_.begin(), tuples_.end(), tuple);
  if (iter == tuples_.end() || !(*iter == tuple))
    KALDI_ERR << "TransitionModel::TupleToTransitionState, tuple not found."
              << " (incompatible tree and model?)";
  return static_cast<int32>(iter - tuples_.begin()) + 1;
}

int32 TransitionModel::PairToTransitionId(int32 trans_state, int32 trans_index) const {
  KALDI_ASSERT(static_cast<size_t>(trans_state) <= tuples_.size() && trans_state > 0);
  // Without this bound the sum would run into the next state's ids: if state 1 has ids 1 and 2,
  // index 2 would give id 3, which belongs to state 2.
  KALDI_ASSERT(trans_index < state2id_[trans_state + 1] - state2id_[trans_state]);
  return state2id_[trans_state] + trans_index;
}

int32 TransitionModel::TransitionIdToTransitionState(int32 trans_id) const {
  // The cast turns a negative id into a huge number, so this comparison refuses it too.
  KALDI_ASSERT(trans_id != 0 && static_cast<size_t>(trans_id) < id2state_.size());
  return id2state_[trans_id];
}

int32 TransitionModel::TransitionIdToTransitionIndex(int32 trans_id) const {
  KALDI_ASSERT(trans_id != 0 && static_cast<size_t>(trans_id) < id2state_.size());
  // If state 2 starts at id 3, id 4 has index 1.
  return trans_id - state2id_[id2state_[trans_id]];
}

int32 TransitionModel::TransitionStateToPhone(int32 trans_state) const {
  KALDI_ASSERT(static_cast<size_t>(trans_state) <= tuples_.size() && trans_state > 0);
  return tuples_[trans_state - 1].phone;
}

int32 TransitionModel::TransitionStateToHmmState(int32 trans_state) const {
  KALDI_ASSERT(static_cast<size_t>(trans_state) <= tuples_.size() && trans_state > 0);
  return tuples_[trans_state - 1].hmm_state;
}

// Gives the class within the phone's topology entry, whereas TransitionStateToForwardPdf gives the
// pdf that the tuple assigns to it.
int32 TransitionModel::TransitionStateToForwardPdfClass(int32 trans_state) const {
  KALDI_ASSERT(static_cast<size_t>(trans_state) <= tuples_.size() && trans_state > 0);
  return TopologyState(trans_state).forward_pdf_class;
}

int32 TransitionModel::TransitionStateToSelfLoopPdfClass(int32 trans_state) const {
  KALDI_ASSERT(static_cast<size_t>(trans_state) <= tuples_.size() && trans_state > 0);
  return TopologyState(trans_state).self_loop_pdf_class;
}

int32 TransitionModel::TransitionStateToForwardPdf(int32 trans_state) const {
  KALDI_ASSERT(static_cast<size_t>(trans_state) <= tuples_.size() && trans_state > 0);
  return tuples_[trans_state - 1].forward_pdf;
}

int32 TransitionModel::TransitionStateToSelfLoopPdf(int32 trans_state) const {
  KALDI_ASSERT(static_cast<size_t>(trans_state) <= tuples_.size() && trans_state > 0);
  return tuples_[trans_state - 1].self_loop_pdf;
}

// Returns the id of the transition whose destination is the state itself, or 0 if there is none; 0
// is unambiguous because ids start at 1. The first match is enough, as destinations within a state
// are distinct.
int32 TransitionModel::SelfLoopOf(int32 trans_state) const {
  // Subtracting before the cast lets one comparison cover both ends: state 0 becomes -1 and then a
  // huge number.
  KALDI_ASSERT(static_cast<size_t>(trans_state - 1) < tuples_.size());
  const Tuple &tuple = tuples_[trans_state - 1];
  const HmmTopology::HmmState &state = TopologyState(trans_state);
  for (size_t trans_index = 0; trans_index < state.transitions.size(); trans_index++)
    if (state.transitions[trans_index].first == tuple.hmm_state)
      return PairToTransitionId(trans_state, static_cast<int32>(trans_index));
  return 0;
}

int32 TransitionModel::TransitionIdToPdfClass(int32 trans_id) const {
  int32 trans_state = TransitionIdToTransitionState(trans_id);
  const HmmTopology::HmmState &state = TopologyState(trans_state);
  return IsSelfLoop(trans_id) ? state.self_loop_pdf_class : state.forward_pdf_class;
}

int32 TransitionModel::TransitionIdToPhone(int32 trans_id) const {
  KALDI_ASSERT(trans_id != 0 && static_cast<size_t>(trans_id) < id2state_.size());
  return tuples_[id2state_[trans_id] - 1].phone;
}

int32 TransitionModel::TransitionIdToHmmState(int32 trans_id) const {
  KALDI_ASSERT(trans_id != 0 && static_cast<size_t>(trans_id) < id2state_.size());
  return tuples_[id2state_[trans_id] - 1].hmm_state;
}

// True if the transition leads to the last state of the phone's entry, which ends the phone. In an
// entry of 4 states that is destination 3. Ids start at 1 here as elsewhere.
bool TransitionModel::IsFinal(int32 trans_id) const {
  KALDI_ASSERT(static_cast<size_t>(trans_id) < id2state_.size());
  int32 trans_state = id2state_[trans_id];
  int32 trans_index = trans_id - state2id_[trans_state];
  const Tuple &tuple = tuples_[trans_state - 1];
  const HmmTopology::TopologyEntry &entry = topo_.TopologyForPhone(tuple.phone);
  return entry[tuple.hmm_state].transitions[trans_index].first + 1 ==
         static_cast<int32>(entry.size());
}

// ComputeDerived calls this while still filling id2pdf_id_, so it may depend only on the tuples,
// the topology, state2id_ and the part of id2state_ already written.
bool TransitionModel::IsSelfLoop(int32 trans_id) const {
  KALDI_ASSERT(static_cast<size_t>(trans_id) < id2state_.size());
  int32 trans_state = id2state_[trans_id];
  int32 trans_index = trans_id - state2id_[trans_state];
  const Tuple &tuple = tuples_[trans_state - 1];
  const HmmTopology::HmmState &state = TopologyState(trans_state);
  return static_cast<size_t>(trans_index) < state.transitions.size() &&
         state.transitions[trans_index].first == tuple.hmm_state;
}

BaseFloat TransitionModel::GetTransitionProb(int32 trans_id) const {
  return Exp(log_probs_(trans_id));
}

BaseFloat TransitionModel::GetTransitionLogProb(int32 trans_id) const {
  return log_probs_(trans_id);
}

BaseFloat TransitionModel::GetNonSelfLoopLogProb(int32 trans_state) const {
  KALDI_ASSERT(trans_state != 0);
  return non_self_loop_log_probs_(trans_state);
}

BaseFloat TransitionModel::GetTransitionLogProbIgnoringSelfLoops(int32 trans_id) const {
  KALDI_ASSERT(trans_id != 0);
  if (IsSelfLoop(trans_id))
    KALDI_ERR << "GetTransitionLogProbIgnoringSelfLoops: called on self-loop transition. ";
  return log_probs_(trans_id) - GetNonSelfLoopLogProb(TransitionIdToTransitionState(trans_id));
}

}  // namespace kaldi
