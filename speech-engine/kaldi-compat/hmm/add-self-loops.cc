// kaldi::AddSelfLoops, declared in hmm/hmm-utils.h.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "fstext/grammar-nonterminals.h"
#include "hmm/hmm-utils.h"

namespace kaldi {

using fst::StdArc;
typedef StdArc::StateId StateId;
typedef StdArc::Weight Weight;

namespace {

// The class of an input label: its transition state for a transition id, 0
// for epsilon and every other label, -1 for "no label".
class LabelClasses {
 public:
  LabelClasses(const TransitionModel &trans_model, const std::vector<int32> &disambig_syms,
               bool check_no_self_loops)
      : trans_model_(trans_model),
        disambig_syms_(disambig_syms),
        check_no_self_loops_(check_no_self_loops) {
    std::sort(disambig_syms_.begin(), disambig_syms_.end());
  }

  int32 operator()(int32 label) const {
    if (label == fst::kNoLabel) return -1;
    if (label >= 1 && label <= trans_model_.NumTransitionIds()) {
      if (check_no_self_loops_ && trans_model_.IsSelfLoop(label))
        KALDI_ERR << "AddSelfLoops: graph already has self-loops.";
      return trans_model_.TransitionIdToTransitionState(label);
    }
    if (label > trans_model_.NumTransitionIds() && label < fst::kNontermBigNumber)
      KALDI_ASSERT(std::binary_search(disambig_syms_.begin(), disambig_syms_.end(), label));
    return 0;
  }

 private:
  const TransitionModel &trans_model_;
  std::vector<int32> disambig_syms_;
  bool check_no_self_loops_;
};

// Splits states entered with more than one label class: each arc with a
// non-epsilon input into such a state is sent through a new state (one per
// state and class) that continues with an epsilon arc. The start state
// counts as entered with class 0.
void MakePrecedingClassesUnique(const LabelClasses &classes, fst::MutableFst<StdArc> *fst) {
  const int32 unset = -2;
  StateId num_states = fst->NumStates();
  std::vector<int32> entry_class(num_states, unset);
  std::vector<bool> mixed(num_states, false);
  entry_class[fst->Start()] = 0;
  for (StateId s = 0; s < num_states; s++) {
    for (fst::ArcIterator<fst::MutableFst<StdArc>> aiter(*fst, s); !aiter.Done(); aiter.Next()) {
      const StdArc &arc = aiter.Value();
      int32 label_class = classes(arc.ilabel);
      int32 &seen = entry_class[arc.nextstate];
      if (seen == unset)
        seen = label_class;
      else if (seen != label_class)
        mixed[arc.nextstate] = true;
    }
  }
  std::map<std::pair<StateId, int32>, StateId> split_states;
  for (StateId s = 0; s < num_states; s++) {
    for (fst::MutableArcIterator<fst::MutableFst<StdArc>> aiter(fst, s); !aiter.Done();
         aiter.Next()) {
      StdArc arc = aiter.Value();
      if (!mixed[arc.nextstate] || arc.ilabel == 0) continue;
      auto key = std::make_pair(arc.nextstate, classes(arc.ilabel));
      auto found = split_states.find(key);
      if (found == split_states.end()) {
        StateId split = fst->AddState();
        fst->AddArc(split, StdArc(0, 0, Weight::One(), arc.nextstate));
        found = split_states.emplace(key, split).first;
      }
      arc.nextstate = found->second;
      aiter.SetValue(arc);
    }
  }
}

}  // namespace

void AddSelfLoops(const TransitionModel &trans_model, const std::vector<int32> &disambig_syms,
                  BaseFloat self_loop_scale, bool reorder, bool check_no_self_loops,
                  fst::MutableFst<StdArc> *fst) {
  KALDI_ASSERT(fst->Start() != fst::kNoStateId);
  KALDI_ASSERT(reorder);
  LabelClasses classes(trans_model, disambig_syms, check_no_self_loops);
  MakePrecedingClassesUnique(classes, fst);

  StateId num_states = fst->NumStates();
  std::vector<int32> entry_class(num_states, -1);
  std::vector<bool> entered(num_states, false);
  for (StateId s = 0; s < num_states; s++) {
    for (fst::ArcIterator<fst::MutableFst<StdArc>> aiter(*fst, s); !aiter.Done(); aiter.Next()) {
      const StdArc &arc = aiter.Value();
      int32 label_class = classes(arc.ilabel);
      KALDI_ASSERT(!entered[arc.nextstate] || entry_class[arc.nextstate] == label_class);
      entered[arc.nextstate] = true;
      entry_class[arc.nextstate] = label_class;
    }
  }
  KALDI_ASSERT(entry_class[fst->Start()] <= 0);

  for (StateId s = 0; s < num_states; s++) {
    int32 trans_state = entry_class[s];
    if (trans_state <= 0) continue;
    // Leaving the HMM state, by an arc or by ending, costs its non-self-loop
    // probability; the self-loop itself follows the arc that entered.
    Weight leave_cost(-trans_model.GetNonSelfLoopLogProb(trans_state) * self_loop_scale);
    for (fst::MutableArcIterator<fst::MutableFst<StdArc>> aiter(fst, s); !aiter.Done();
         aiter.Next()) {
      StdArc arc = aiter.Value();
      arc.weight = Times(arc.weight, leave_cost);
      aiter.SetValue(arc);
    }
    if (fst->Final(s) != Weight::Zero()) fst->SetFinal(s, Times(fst->Final(s), leave_cost));
    int32 self_loop = trans_model.SelfLoopOf(trans_state);
    if (self_loop != 0)
      fst->AddArc(s, StdArc(self_loop, 0,
                            -trans_model.GetTransitionLogProb(self_loop) * self_loop_scale, s));
  }
}

}  // namespace kaldi
