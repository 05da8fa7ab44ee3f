// Maps transition ids (1-based; 0 is epsilon in graphs) to phones, HMM
// states, pdfs and log-probabilities. A transition state is one tuple
// (phone, HMM state, forward pdf, self-loop pdf); its transitions are the
// topology state's transitions, numbered consecutively.
#ifndef KALDI_HMM_TRANSITION_MODEL_H_
#define KALDI_HMM_TRANSITION_MODEL_H_

#include <istream>
#include <ostream>
#include <vector>

#include "base/kaldi-common.h"
#include "hmm/hmm-topology.h"
#include "matrix/kaldi-vector.h"

namespace kaldi {

class TransitionModel {
 public:
  // One transition state's identity; ordered lexicographically.
  struct Tuple {
    int32 phone;
    int32 hmm_state;
    int32 forward_pdf;
    int32 self_loop_pdf;
    Tuple() : phone(0), hmm_state(0), forward_pdf(0), self_loop_pdf(0) {}
    Tuple(int32 phone, int32 hmm_state, int32 forward_pdf, int32 self_loop_pdf)
        : phone(phone),
          hmm_state(hmm_state),
          forward_pdf(forward_pdf),
          self_loop_pdf(self_loop_pdf) {}
    bool operator<(const Tuple &other) const {
      if (phone != other.phone) return phone < other.phone;
      if (hmm_state != other.hmm_state) return hmm_state < other.hmm_state;
      if (forward_pdf != other.forward_pdf) return forward_pdf < other.forward_pdf;
      return self_loop_pdf < other.self_loop_pdf;
    }
    bool operator==(const Tuple &other) const {
      return phone == other.phone && hmm_state == other.hmm_state &&
             forward_pdf == other.forward_pdf && self_loop_pdf == other.self_loop_pdf;
    }
  };

  TransitionModel() : num_pdfs_(0) {}

  // Builds a model from a topology and its tuples (sorted, unique) with the
  // topology's transition probabilities.
  TransitionModel(const HmmTopology &topo, const std::vector<Tuple> &tuples);

  // Reads "<TransitionModel>" and computes the derived tables; raises an
  // error on a malformed or inconsistent model.
  void Read(std::istream &is, bool binary);
  void Write(std::ostream &os, bool binary) const;

  const HmmTopology &GetTopo() const { return topo_; }
  // The phones of the topology, ascending.
  const std::vector<int32> &GetPhones() const { return topo_.GetPhones(); }
  bool IsHmm() const { return topo_.IsHmm(); }

  int32 NumTransitionIds() const { return static_cast<int32>(id2state_.size()) - 1; }
  int32 NumTransitionStates() const { return static_cast<int32>(tuples_.size()); }
  int32 NumPdfs() const { return num_pdfs_; }
  // The largest phone id of the topology.
  int32 NumPhones() const;
  // Number of transitions out of the transition state.
  int32 NumTransitionIndices(int32 trans_state) const;

  // Raises "tuple not found" if the model has no such transition state.
  int32 TupleToTransitionState(int32 phone, int32 hmm_state, int32 pdf, int32 self_loop_pdf) const;
  int32 PairToTransitionId(int32 trans_state, int32 trans_index) const;
  int32 TransitionIdToTransitionState(int32 trans_id) const;
  int32 TransitionIdToTransitionIndex(int32 trans_id) const;
  int32 TransitionStateToPhone(int32 trans_state) const;
  int32 TransitionStateToHmmState(int32 trans_state) const;
  int32 TransitionStateToForwardPdfClass(int32 trans_state) const;
  int32 TransitionStateToSelfLoopPdfClass(int32 trans_state) const;
  int32 TransitionStateToForwardPdf(int32 trans_state) const;
  int32 TransitionStateToSelfLoopPdf(int32 trans_state) const;
  // The self-loop's transition id, or 0 if the state has none.
  int32 SelfLoopOf(int32 trans_state) const;

  int32 TransitionIdToPdf(int32 trans_id) const {
    KALDI_ASSERT(static_cast<size_t>(trans_id) < id2pdf_id_.size() &&
                 "Likely graph/model mismatch (graph built from wrong model?)");
    return id2pdf_id_[trans_id];
  }
  // Without the range check.
  int32 TransitionIdToPdfFast(int32 trans_id) const { return id2pdf_id_[trans_id]; }
  int32 TransitionIdToPdfClass(int32 trans_id) const;
  int32 TransitionIdToPhone(int32 trans_id) const;
  int32 TransitionIdToHmmState(int32 trans_id) const;
  // True if the transition goes to the entry's final state.
  bool IsFinal(int32 trans_id) const;
  bool IsSelfLoop(int32 trans_id) const;

  BaseFloat GetTransitionProb(int32 trans_id) const;
  BaseFloat GetTransitionLogProb(int32 trans_id) const;
  // log(1 - self-loop probability), or 0 without a self-loop.
  BaseFloat GetNonSelfLoopLogProb(int32 trans_state) const;
  // The log-probability with the self-loop factored out of the others.
  BaseFloat GetTransitionLogProbIgnoringSelfLoops(int32 trans_id) const;

 private:
  // The number of transition ids the tuples give (checking that each names
  // a covered phone and one of its emitting states), before the tables are
  // built.
  int64 CountTransitionIds() const;
  void ComputeDerived();
  void ComputeDerivedOfProbs();
  void InitializeProbs();
  void Check() const;
  const HmmTopology::HmmState &TopologyState(int32 trans_state) const;

  HmmTopology topo_;
  std::vector<Tuple> tuples_;    // transition state s is tuples_[s - 1]
  std::vector<int32> state2id_;  // first transition id of each state, 1-based
  std::vector<int32> id2state_;  // transition state of each id
  std::vector<int32> id2pdf_id_;
  Vector<BaseFloat> log_probs_;                // indexed by transition id
  Vector<BaseFloat> non_self_loop_log_probs_;  // indexed by transition state
  int32 num_pdfs_;
};

}  // namespace kaldi

#endif  // KALDI_HMM_TRANSITION_MODEL_H_
