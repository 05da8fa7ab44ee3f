/*
 * Splits, re-weights and marks, in place, the states of a compiled graph that have nonterminal
 * arcs. One loop over the states drives the work: it checks each such state and, if its arcs are
 * of mixed kinds or carry an output label that must move, splits it through epsilon arcs into new
 * states. These are appended at the end of the numbering, so the same loop reaches and finishes
 * them later. Finishing folds final costs into exit arcs, sets the marker weight and merges
 * duplicate entry arcs. Costs are divided so that every path keeps its total, up to rounding.
 */
#include "fstext/grammar-fst-prepare.h"

#include <map>
#include <set>
#include <vector>

#include "base/kaldi-common.h"

namespace fst {

namespace {

typedef StdArc::StateId StateId;
typedef StdArc::Label Label;

// Arcs of one category can share a state: the same nonterminal (0 for
// ordinary arcs), and for user nonterminals the same return state.
struct ArcCategory {
  int32_t nonterminal;
  StateId nextstate;  // -1 unless a user nonterminal
  // Left at 0 for begin and reenter arcs, so their output labels never force a split.
  Label olabel;
  // Compares all three fields, as set and map keys need; the order also decides the order of the
  // epsilon arcs InsertEpsilons writes.
  bool operator<(const ArcCategory &other) const {
    if (nonterminal != other.nonterminal) return nonterminal < other.nonterminal;
    if (nextstate != other.nextstate) return nextstate < other.nextstate;
    return olabel < other.olabel;
  }
};

class GrammarFstPreparer {
 public:
  GrammarFstPreparer(int32_t nonterm_phones_offset, VectorFst<StdArc> *fst)
      : offset_(nonterm_phones_offset),
        multiple_(GetEncodingMultiple(nonterm_phones_offset)),
        fst_(fst) {}

  void Prepare();

 private:
  // A label is the big number + nonterminal * multiple_ + left-context phone, so the integer
  // division drops the phone. The result has meaning only if IsSpecialArc holds.
  int32_t Nonterminal(Label ilabel) const {
    return (ilabel - static_cast<int32_t>(kNontermBigNumber)) / multiple_;
  }
  int32_t Symbol(NonterminalValues n) const { return offset_ + n; }
  static bool IsSpecialArc(const StdArc &arc) {
    return arc.ilabel >= static_cast<Label>(kNontermBigNumber);
  }
  bool IsSpecialState(StateId s) const;
  ArcCategory CategoryOf(const StdArc &arc) const;
  // Checks the state's nonterminal arcs; true if they must be split off
  // through epsilon arcs (several categories, or one with an output label).
  bool NeedEpsilons(StateId s) const;
  void InsertEpsilons(StateId s);
  void FixFinals(StateId s);
  void MarkFinal(StateId s);
  void InputDeterminize(StateId s);

  int32_t offset_;
  int32_t multiple_;
  // Not owned; modified in place.
  VectorFst<StdArc> *fst_;
  StateId simple_final_state_ = kNoStateId;  // shared target of #nonterm_end arcs
};

bool GrammarFstPreparer::IsSpecialState(StateId s) const {
  for (ArcIterator<VectorFst<StdArc> > aiter(*fst_, s); !aiter.Done(); aiter.Next())
    if (IsSpecialArc(aiter.Value())) return true;
  return false;
}

ArcCategory GrammarFstPreparer::CategoryOf(const StdArc &arc) const {
  if (!IsSpecialArc(arc)) return ArcCategory{0, -1, 0};
  int32_t nonterminal = Nonterminal(arc.ilabel);
  if (nonterminal <= offset_)
    KALDI_ERR << "Problem decoding nonterminal symbol (wrong --nonterm-phones-offset option?), "
              << "ilabel=" << arc.ilabel;
  // The return state belongs to the category because the grammar FST opens a separate child
  // instance for each pair of nonterminal and return state.
  if (nonterminal >= Symbol(kNontermUserDefined))
    return ArcCategory{nonterminal, arc.nextstate, arc.olabel};
  if (nonterminal == Symbol(kNontermEnd)) return ArcCategory{nonterminal, -1, arc.olabel};
  return ArcCategory{nonterminal, -1, 0};  // begin or reenter
}

bool GrammarFstPreparer::NeedEpsilons(StateId s) const {
  std::set<ArcCategory> categories;
  // A final weight counts as an ordinary category, so a state that is final and also has
  // nonterminal arcs gets split. MarkFinal depends on this, as it needs the final weight of the
  // state for its marker.
  if (fst_->Final(s) != TropicalWeight::Zero()) categories.insert(ArcCategory{0, -1, 0});
  for (ArcIterator<VectorFst<StdArc> > aiter(*fst_, s); !aiter.Done(); aiter.Next()) {
    const StdArc &arc = aiter.Value();
    ArcCategory category = CategoryOf(arc);
    categories.insert(category);
    if (category.nonterminal >= Symbol(kNontermUserDefined)) {
      // Looking at the first arc is enough: if the return state mixes reenter arcs with other
      // kinds, the check on several categories fails when the loop visits that state.
      ArcIterator<VectorFst<StdArc> > next(*fst_, arc.nextstate);
      if (next.Done())
        KALDI_ERR << "Destination state of a user-defined nonterminal has no arcs leaving it.";
      if (!IsSpecialArc(next.Value()) ||
          Nonterminal(next.Value().ilabel) != Symbol(kNontermReenter))
        KALDI_ERR << "Expected arcs with user-defined nonterminals to be followed by arcs "
                     "with kNontermReenter.";
    }
    if (category.nonterminal == Symbol(kNontermBegin) && s != fst_->Start())
      KALDI_ERR << "#nonterm_begin symbol is present but this is not the first state.  "
                   "Did you do fstdeterminizestar while compiling?";
    // FixFinals may redirect the arc and carries over just the target's final cost, so the target
    // must be final and must have no arcs that would get lost.
    if (category.nonterminal == Symbol(kNontermEnd) &&
        (fst_->NumArcs(arc.nextstate) != 0 || fst_->Final(arc.nextstate) == TropicalWeight::Zero()))
      KALDI_ERR << "Arc with kNontermEnd is not the final arc.";
  }
  // Such states cannot be split: the grammar FST looks for begin arcs directly on the start state
  // and for reenter arcs directly on the return state, and an epsilon arc in between would hide
  // them.
  if (categories.size() > 1) {
    for (const ArcCategory &category : categories)
      if (category.nonterminal == Symbol(kNontermBegin) ||
          category.nonterminal == Symbol(kNontermReenter))
        KALDI_ERR << "We do not expect states with arcs of type kNontermBegin/kNontermReenter "
                     "coming out of them, to also have other types of arc.";
  }
  // The set is not empty, since the caller passes only states with a nonterminal arc. A lone
  // category with an output label still needs the split, because the grammar FST accepts leaving
  // arcs only without one.
  return categories.size() > 1 || categories.begin()->olabel != 0;
}

// Gives each category of nonterminal arcs a new state, reached by an epsilon arc with the
// category's output label and log-summed cost. The arcs move there and keep the rest of their
// cost. For costs 1 and 2 the epsilon arc gets about 0.687 and the arcs keep 0.313 and 1.313, so
// the paths still cost 1 and 2.
void GrammarFstPreparer::InsertEpsilons(StateId s) {
  struct CategoryState {
    StateId state;
    float cost;  // log-sum of the category's arc costs
  };
  std::map<ArcCategory, CategoryState> category_states;
  std::vector<StdArc> special_arcs, ordinary_arcs;
  for (ArcIterator<VectorFst<StdArc> > aiter(*fst_, s); !aiter.Done(); aiter.Next()) {
    const StdArc &arc = aiter.Value();
    if (!IsSpecialArc(arc)) {
      ordinary_arcs.push_back(arc);
      continue;
    }
    ArcCategory category = CategoryOf(arc);
    if (category.nonterminal == Symbol(kNontermBegin) ||
        category.nonterminal == Symbol(kNontermReenter))
      KALDI_ERR << "Something went wrong; did not expect to insert epsilons for this type of "
                   "state.";
    special_arcs.push_back(arc);
    auto found = category_states.find(category);
    float w = arc.weight.Value();
    if (found == category_states.end())
      category_states[category] = CategoryState{fst_->AddState(), w};
    else
      found->second.cost = -kaldi::LogAdd(-found->second.cost, -w);
  }
  // Both arc lists are copies, so they outlive this call. A final weight of s is not touched and
  // stays on s.
  fst_->DeleteArcs(s);
  for (const auto &entry : category_states)
    fst_->AddArc(s, StdArc(0, entry.first.olabel, entry.second.cost, entry.second.state));
  for (const StdArc &arc : ordinary_arcs) fst_->AddArc(s, arc);
  for (const StdArc &arc : special_arcs) {
    const CategoryState &target = category_states[CategoryOf(arc)];
    fst_->AddArc(target.state,
                 StdArc(arc.ilabel, 0, arc.weight.Value() - target.cost, arc.nextstate));
  }
}

// Moves the final cost of an exit arc's target onto the arc: cost 1.0 into a state with final cost
// 0.25 becomes 1.25 into the shared final state. Targets that already have weight One are kept.
void GrammarFstPreparer::FixFinals(StateId s) {
  for (MutableArcIterator<VectorFst<StdArc> > aiter(fst_, s); !aiter.Done(); aiter.Next()) {
    StdArc arc = aiter.Value();
    if (!IsSpecialArc(arc) || Nonterminal(arc.ilabel) != Symbol(kNontermEnd)) continue;
    TropicalWeight final = fst_->Final(arc.nextstate);
    if (final == TropicalWeight::One()) continue;
    if (simple_final_state_ == kNoStateId) {
      simple_final_state_ = fst_->AddState();
      fst_->SetFinal(simple_final_state_, TropicalWeight::One());
    }
    arc.weight = TropicalWeight(arc.weight.Value() + final.Value());
    arc.nextstate = simple_final_state_;
    aiter.SetValue(arc);
  }
}

// The first arc speaks for all, since NeedEpsilons has ruled out mixed states. Begin and reenter
// states get no marker: the grammar FST reads their arcs while expanding other states.
void GrammarFstPreparer::MarkFinal(StateId s) {
  if (fst_->Final(s) != TropicalWeight::Zero()) KALDI_ERR << "State already final-prob.";
  ArcIterator<VectorFst<StdArc> > aiter(*fst_, s);
  KALDI_ASSERT(!aiter.Done());
  int32_t nonterminal = Nonterminal(aiter.Value().ilabel);
  if (nonterminal == Symbol(kNontermEnd) || nonterminal >= Symbol(kNontermUserDefined))
    fst_->SetFinal(s, TropicalWeight(kGrammarFstSpecialWeight));
}

// Merges arcs with equal input labels into one arc to a new state, from which epsilon arcs carry
// the output labels and remaining costs. Two arcs of cost 0.5 give one arc of about -0.193 and two
// epsilon arcs of about 0.693. Labels that occur once keep their arc.
void GrammarFstPreparer::InputDeterminize(StateId s) {
  std::vector<StdArc> arcs;
  std::map<Label, int> count;
  for (ArcIterator<VectorFst<StdArc> > aiter(*fst_, s); !aiter.Done(); aiter.Next()) {
    arcs.push_back(aiter.Value());
    count[aiter.Value().ilabel]++;
  }
  struct Group {
    StateId state;
    float cost;
    size_t first_index;
  };
  std::map<Label, Group> groups;
  for (size_t i = 0; i < arcs.size(); i++) {
    if (count[arcs[i].ilabel] < 2) continue;
    auto found = groups.find(arcs[i].ilabel);
    float w = arcs[i].weight.Value();
    if (found == groups.end())
      groups[arcs[i].ilabel] = Group{fst_->AddState(), w, i};
    else
      found->second.cost = -kaldi::LogAdd(-found->second.cost, -w);
  }
  if (groups.empty()) return;
  fst_->DeleteArcs(s);
  for (size_t i = 0; i < arcs.size(); i++) {
    auto group = groups.find(arcs[i].ilabel);
    if (group == groups.end()) {
      fst_->AddArc(s, arcs[i]);
      continue;
    }
    const Group &g = group->second;
    // The merged arc is added once, at the place of the label's first arc.
    if (g.first_index == i) fst_->AddArc(s, StdArc(arcs[i].ilabel, 0, g.cost, g.state));
    fst_->AddArc(g.state,
                 StdArc(0, arcs[i].olabel, arcs[i].weight.Value() - g.cost, arcs[i].nextstate));
  }
}

void GrammarFstPreparer::Prepare() {
  if (fst_->Start() == kNoStateId) KALDI_ERR << "FST has no states.";
  StateId orig_num_states = fst_->NumStates();
  // States added on the way are visited too.
  for (StateId s = 0; s < fst_->NumStates(); s++) {
    if (!IsSpecialState(s)) continue;
    if (fst_->Final(s).Value() == kGrammarFstSpecialWeight)
      KALDI_WARN << "It looks like you are calling PrepareForGrammarFst twice.";
    // After the split s has only epsilon and ordinary arcs and needs no marker. Each new state
    // holds a single category without output labels, so NeedEpsilons returns false when the loop
    // gets there.
    if (NeedEpsilons(s)) {
      InsertEpsilons(s);
      continue;
    }
    FixFinals(s);
    MarkFinal(s);
    // Entry arcs are looked up by left-context phone and a phone may occur only once, hence the
    // merge. The states it adds have only epsilon arcs, so the loop passes over them.
    if (s == fst_->Start()) {
      ArcIterator<VectorFst<StdArc> > aiter(*fst_, s);
      if (IsSpecialArc(aiter.Value()) && Nonterminal(aiter.Value().ilabel) == Symbol(kNontermBegin))
        InputDeterminize(s);
    }
  }
  KALDI_LOG << "Added " << (fst_->NumStates() - orig_num_states)
            << " new states while preparing for grammar FST.";
}

}  // namespace

void PrepareForGrammarFst(int32_t nonterm_phones_offset, VectorFst<StdArc> *fst) {
  GrammarFstPreparer(nonterm_phones_offset, fst).Prepare();
}

}  // namespace fst
