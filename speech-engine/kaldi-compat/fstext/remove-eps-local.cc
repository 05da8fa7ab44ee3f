#include "fstext/remove-eps-local.h"

#include <vector>

namespace fst {
namespace {

typedef StdArc::StateId StateId;
typedef StdArc::Weight Weight;

class RemoveEpsLocalClass {
 public:
  explicit RemoveEpsLocalClass(MutableFst<StdArc> *fst) : fst_(fst) {
    if (fst_->Start() == kNoStateId) return;
    dead_state_ = fst_->AddState();
    CountArcs();
    StateId num_states = fst_->NumStates();
    for (StateId s = 0; s < num_states; s++)
      for (size_t pos = 0; pos < fst_->NumArcs(s); pos++) RemoveEps(s, pos);
    Connect(fst_);
  }

 private:
  // Two successive arcs combine unless both have input or both have output
  // labels.
  static bool CanCombineArcs(const StdArc &a, const StdArc &b, StdArc *combined) {
    if (a.ilabel != 0 && b.ilabel != 0) return false;
    if (a.olabel != 0 && b.olabel != 0) return false;
    *combined = StdArc(a.ilabel != 0 ? a.ilabel : b.ilabel, a.olabel != 0 ? a.olabel : b.olabel,
                       Times(a.weight, b.weight), b.nextstate);
    return true;
  }

  void CountArcs() {
    StateId num_states = fst_->NumStates();
    num_arcs_in_.assign(num_states, 0);
    num_arcs_out_.assign(num_states, 0);
    num_arcs_in_[fst_->Start()]++;
    for (StateId s = 0; s < num_states; s++) {
      if (fst_->Final(s) != Weight::Zero()) num_arcs_out_[s]++;
      for (ArcIterator<MutableFst<StdArc>> aiter(*fst_, s); !aiter.Done(); aiter.Next()) {
        num_arcs_out_[s]++;
        num_arcs_in_[aiter.Value().nextstate]++;
      }
    }
  }

  StdArc GetArc(StateId s, size_t pos) const {
    ArcIterator<MutableFst<StdArc>> aiter(*fst_, s);
    aiter.Seek(pos);
    return aiter.Value();
  }

  void SetArc(StateId s, size_t pos, const StdArc &arc) {
    MutableArcIterator<MutableFst<StdArc>> aiter(fst_, s);
    aiter.Seek(pos);
    aiter.SetValue(arc);
  }

  // Deleting an arc points it at the dead state, which Connect removes.
  void DeleteArc(StateId s, size_t pos) {
    StdArc arc = GetArc(s, pos);
    num_arcs_in_[arc.nextstate]--;
    num_arcs_out_[s]--;
    arc.nextstate = dead_state_;
    SetArc(s, pos, arc);
  }

  void AddArc(StateId s, const StdArc &arc) {
    fst_->AddArc(s, arc);
    num_arcs_in_[arc.nextstate]++;
    num_arcs_out_[s]++;
  }

  void SetFinal(StateId s, Weight weight) {
    bool was_final = fst_->Final(s) != Weight::Zero();
    bool is_final = weight != Weight::Zero();
    fst_->SetFinal(s, weight);
    num_arcs_out_[s] += static_cast<int>(is_final) - static_cast<int>(was_final);
  }

  void RemoveEps(StateId s, size_t pos) {
    StdArc arc = GetArc(s, pos);
    StateId next = arc.nextstate;
    if (next == dead_state_ || next == s) return;
    if (num_arcs_in_[next] == 1 && num_arcs_out_[next] > 1) {
      MergeIntoSuccessors(s, pos, arc);
    } else if (num_arcs_out_[next] == 1) {
      MergeWithOnlySuccessor(s, pos, arc);
    }
  }

  // `arc` is the only way into its destination, which has several ways out:
  // the ways out that combine with `arc` move to s; the weight `arc` keeps
  // is what the ways still taken from the destination carry.
  void MergeIntoSuccessors(StateId s, size_t pos, StdArc arc) {
    StateId next = arc.nextstate;
    Weight total_removed = Weight::Zero(), total_kept = Weight::Zero();
    std::vector<StdArc> arcs_to_add;
    for (size_t next_pos = 0; next_pos < fst_->NumArcs(next); next_pos++) {
      StdArc next_arc = GetArc(next, next_pos);
      if (next_arc.nextstate == dead_state_) continue;
      StdArc combined;
      if (CanCombineArcs(arc, next_arc, &combined)) {
        total_removed = Plus(total_removed, next_arc.weight);
        DeleteArc(next, next_pos);
        arcs_to_add.push_back(combined);
      } else {
        total_kept = Plus(total_kept, next_arc.weight);
      }
    }
    Weight next_final = fst_->Final(next);
    if (next_final != Weight::Zero()) {
      if (arc.ilabel == 0 && arc.olabel == 0) {
        SetFinal(s, Plus(fst_->Final(s), Times(arc.weight, next_final)));
        SetFinal(next, Weight::Zero());
        total_removed = Plus(total_removed, next_final);
      } else {
        total_kept = Plus(total_kept, next_final);
      }
    }
    if (total_removed != Weight::Zero()) {
      if (total_kept == Weight::Zero()) {
        DeleteArc(s, pos);
      } else {
        Weight reweight = Divide(total_kept, Plus(total_removed, total_kept));
        arc.weight = Times(arc.weight, reweight);
        SetArc(s, pos, arc);
        for (MutableArcIterator<MutableFst<StdArc>> aiter(fst_, next); !aiter.Done();
             aiter.Next()) {
          StdArc next_arc = aiter.Value();
          if (next_arc.nextstate == dead_state_) continue;
          next_arc.weight = Divide(next_arc.weight, reweight);
          aiter.SetValue(next_arc);
        }
        fst_->SetFinal(next, Divide(fst_->Final(next), reweight));
      }
    }
    for (const StdArc &combined : arcs_to_add) AddArc(s, combined);
  }

  // The destination of `arc` has one way out: a final weight, which moves
  // to s when `arc` is epsilon on both sides, or one arc, which is merged
  // into `arc` if they combine.
  void MergeWithOnlySuccessor(StateId s, size_t pos, const StdArc &arc) {
    StateId next = arc.nextstate;
    bool only_entry = num_arcs_in_[next] == 1;
    Weight next_final = fst_->Final(next);
    if (next_final != Weight::Zero()) {
      if (arc.ilabel != 0 || arc.olabel != 0) return;
      SetFinal(s, Plus(fst_->Final(s), Times(arc.weight, next_final)));
      DeleteArc(s, pos);
      if (only_entry) SetFinal(next, Weight::Zero());
      return;
    }
    for (size_t next_pos = 0; next_pos < fst_->NumArcs(next); next_pos++) {
      StdArc next_arc = GetArc(next, next_pos);
      if (next_arc.nextstate == dead_state_) continue;
      StdArc combined;
      if (!CanCombineArcs(arc, next_arc, &combined)) return;
      AddArc(s, combined);
      DeleteArc(s, pos);
      if (only_entry) DeleteArc(next, next_pos);
      return;
    }
  }

  MutableFst<StdArc> *fst_;
  StateId dead_state_ = kNoStateId;
  std::vector<int> num_arcs_in_;   // plus one for the start state
  std::vector<int> num_arcs_out_;  // plus one for a final weight
};

}  // namespace

void RemoveEpsLocal(MutableFst<StdArc> *fst) { RemoveEpsLocalClass remover(fst); }

}  // namespace fst
