/*
 * Joins a top-level graph and its sub-graphs into one larger graph, expanded on demand. A state id
 * holds an instance number in its upper 32 bits and a state of that instance's FST in the lower
 * 32. GetExpandedState replaces the nonterminal arcs of a state by epsilon arcs, each made from a
 * leaving arc and the entry arc of a child, or the re-entry arc of the parent, with the same
 * left-context phone. Child instances are created when a call is first expanded, so recursive
 * grammars are possible. Expansion writes to instances_ and entry_arcs_ without taking a lock.
 */
#include "fstext/grammar-fst.h"

#include <cmath>

namespace fst {

template <class FST>
GrammarFstTpl<FST>::GrammarFstTpl(
    int32_t nonterm_phones_offset, std::shared_ptr<const BaseFst> top_fst,
    const std::vector<std::pair<int32_t, std::shared_ptr<const BaseFst> > > &ifsts)
    : nonterm_phones_offset_(nonterm_phones_offset), top_fst_(top_fst), ifsts_(ifsts) {
  KALDI_ASSERT(nonterm_phones_offset_ > 1);
  InitNonterminalMap();
  // Sized once, so references to its elements stay valid during expansion. The maps are filled
  // when first needed.
  entry_arcs_.resize(ifsts_.size());
  if (!ifsts_.empty()) InitEntryArcs(0);  // an early check of the first sub-FST
  instances_.resize(1);
  // Instance 0 is the top-level graph; -1 stands for no sub-FST and no caller.
  instances_[0].ifst_index = -1;
  instances_[0].fst = top_fst_.get();
  instances_[0].parent_instance = -1;
  instances_[0].parent_state = -1;
}

template <class FST>
void GrammarFstTpl<FST>::InitNonterminalMap() {
  nonterminal_map_.clear();
  for (size_t i = 0; i < ifsts_.size(); i++) {
    int32_t nonterminal = ifsts_[i].first;
    if (nonterminal_map_.count(nonterminal))
      KALDI_ERR << "Nonterminal symbol " << nonterminal << " is paired with two FSTs.";
    // The numbers below this bound include the built-in begin, end and reenter symbols, which
    // cannot name a sub-FST.
    if (nonterminal < PhoneSymbolFor(kNontermUserDefined))
      KALDI_ERR << "Nonterminal symbol " << nonterminal
                << " in input pairs, was expected to be >= " << PhoneSymbolFor(kNontermUserDefined);
    nonterminal_map_[nonterminal] = static_cast<int32_t>(i);
  }
}

// Returns false, leaving the map empty, if the sub-FST has no states. The map belongs to the
// sub-FST and serves all its instances, since the entry arcs do not depend on the caller.
template <class FST>
bool GrammarFstTpl<FST>::InitEntryArcs(int32_t i) {
  KALDI_ASSERT(static_cast<size_t>(i) < ifsts_.size());
  const BaseFst &fst = *ifsts_[i].second;
  if (fst.NumStates() == 0) return false;
  InitEntryOrReentryArcs(fst, fst.Start(), PhoneSymbolFor(kNontermBegin), &entry_arcs_[i]);
  return true;
}

// Maps each left-context phone to the position of its arc in the state, for a later Seek. Every
// arc must carry the expected nonterminal, and a phone may occur once, or the choice of arc would
// be ambiguous. PrepareForGrammarFst merges such duplicates for entry arcs but not for re-entry
// arcs.
template <class FST>
void GrammarFstTpl<FST>::InitEntryOrReentryArcs(
    const BaseFst &fst, BaseStateId state, int32_t expected_nonterminal,
    std::unordered_map<int32_t, int32_t> *phone_to_arc) {
  phone_to_arc->clear();
  int32_t arc_index = 0;
  for (ArcIterator<BaseFst> aiter(fst, state); !aiter.Done(); aiter.Next(), ++arc_index) {
    const BaseArc &arc = aiter.Value();
    if (arc.ilabel <= static_cast<Label>(kNontermBigNumber)) {
      if (state == fst.Start())
        KALDI_ERR << "There is something wrong with the graph; did you forget to "
                     "add #nonterm_begin and #nonterm_end to the non-top-level FSTs "
                     "before compiling?";
      KALDI_ERR << "There is something wrong with the graph; re-entry state is not "
                   "as anticipated.";
    }
    int32_t nonterminal, left_context_phone;
    DecodeSymbol(arc.ilabel, &nonterminal, &left_context_phone);
    if (nonterminal != expected_nonterminal)
      KALDI_ERR << "Expected arcs from this state to have nonterminal-symbol "
                << expected_nonterminal << ", but got " << nonterminal;
    if (!phone_to_arc->emplace(left_context_phone, arc_index).second)
      KALDI_ERR << "Two arcs had the same left-context phone.";
  }
}

// Only states of instance 0 can be final, because a sub-graph has to return to its caller before
// the path may end. The marker weight is not a real cost and is reported as Zero, that is, not
// final.
template <class FST>
typename GrammarFstTpl<FST>::Weight GrammarFstTpl<FST>::Final(StateId s) const {
  if ((s >> 32) != 0) return Weight::Zero();
  BaseStateId base_state = static_cast<int32_t>(s);
  // A lower half of 2^31 or more turns negative in the cast and no longer equals s.
  if (static_cast<StateId>(base_state) != s) return Weight::Zero();
  Weight w = top_fst_->Final(base_state);
  return w.Value() == kGrammarFstSpecialWeight ? Weight::Zero() : w;
}

template <class FST>
size_t GrammarFstTpl<FST>::NumInputEpsilons(StateId s) const {
  int32_t instance_id = static_cast<int32_t>(s >> 32);
  BaseStateId base_state = static_cast<int32_t>(s);
  const BaseFst &fst = *instances_[instance_id].fst;
  // A marked state's arcs all become epsilon arcs on expansion. The 1 tells the caller that there
  // are some, without expanding the state; it is not an exact count.
  if (fst.Final(base_state).Value() == kGrammarFstSpecialWeight) return 1;
  return fst.NumInputEpsilons(base_state);
}

// With an offset of 20, the big number + 24 * multiple + 3 decodes to nonterminal 24 and phone 3.
// Phones must lie in 1 to the offset and nonterminals above it, so a wrong offset is often noticed
// here.
template <class FST>
void GrammarFstTpl<FST>::DecodeSymbol(Label label, int32_t *nonterminal,
                                      int32_t *left_context_phone) const {
  int32_t encoding_multiple = GetEncodingMultiple(nonterm_phones_offset_);
  int32_t label_minus_big = label - static_cast<int32_t>(kNontermBigNumber);
  *nonterminal = label_minus_big / encoding_multiple;
  *left_context_phone = label_minus_big % encoding_multiple;
  if (*nonterminal <= nonterm_phones_offset_ || *left_context_phone == 0 ||
      *left_context_phone > nonterm_phones_offset_)
    KALDI_ERR << "Decoding invalid label " << label
              << ": code error or invalid --nonterm-phones-offset?";
}

// Returns the instance entered when instance_id calls nonterminal and will return to state,
// creating it on first use. The same pair gives the same instance again, which lets arcs with
// different left contexts lead to one child.
template <class FST>
int32_t GrammarFstTpl<FST>::GetChildInstanceId(int32_t instance_id, int32_t nonterminal,
                                               BaseStateId state) {
  int64_t key = (static_cast<int64_t>(nonterminal) << 32) + state;
  auto found = instances_[instance_id].child_instances.find(key);
  if (found != instances_[instance_id].child_instances.end()) return found->second;

  auto ifst = nonterminal_map_.find(nonterminal);
  if (ifst == nonterminal_map_.end())
    KALDI_ERR << "Nonterminal " << nonterminal << " was requested, but there is no FST for it.";
  FstInstance child;
  child.ifst_index = ifst->second;
  // A plain pointer; ifsts_ keeps the FST alive.
  child.fst = ifsts_[ifst->second].second.get();
  child.parent_instance = instance_id;
  child.parent_state = state;
  // Runs before the child is stored, so an error in the re-entry arcs leaves no half-made instance
  // behind. The map is kept per instance because it depends on the return state.
  InitEntryOrReentryArcs(*instances_[instance_id].fst, state, PhoneSymbolFor(kNontermReenter),
                         &child.parent_reentry_arcs);
  int32_t child_instance_id = static_cast<int32_t>(instances_.size());
  instances_.push_back(std::move(child));
  // Indexed anew, since push_back may have moved the instances.
  instances_[instance_id].child_instances[key] = child_instance_id;
  return child_instance_id;
}

// Expands a state once and keeps the result. The returned pointer is owned by the memo entry, so
// callers must not delete it.
template <class FST>
const typename GrammarFstTpl<FST>::ExpandedState *GrammarFstTpl<FST>::GetExpandedState(
    int32_t instance_id, BaseStateId state) {
  auto &memo = instances_[instance_id].expanded_states;
  auto found = memo.find(state);
  if (found != memo.end()) return found->second.get();
  std::shared_ptr<const ExpandedState> expanded = ExpandState(instance_id, state);
  // instances_ may have grown during the expansion: look the memo up again.
  instances_[instance_id].expanded_states[state] = expanded;
  return expanded.get();
}

template <class FST>
std::shared_ptr<const typename GrammarFstTpl<FST>::ExpandedState> GrammarFstTpl<FST>::ExpandState(
    int32_t instance_id, BaseStateId state) {
  const BaseFst &fst = *instances_[instance_id].fst;
  ArcIterator<BaseFst> aiter(fst, state);
  // The first arc picks the kind of expansion; the two helpers raise an error if later arcs do not
  // fit.
  KALDI_ASSERT(!aiter.Done() && aiter.Value().ilabel > static_cast<Label>(kNontermBigNumber) &&
               "Something is not right; did you call PrepareForGrammarFst()?");
  int32_t nonterminal = (aiter.Value().ilabel - static_cast<int32_t>(kNontermBigNumber)) /
                        GetEncodingMultiple(nonterm_phones_offset_);
  // Begin and reenter arcs are consumed as the arriving half of a combined arc, so their states
  // are not expanded themselves.
  if (nonterminal == PhoneSymbolFor(kNontermBegin) ||
      nonterminal == PhoneSymbolFor(kNontermReenter))
    KALDI_ERR << "Encountered unexpected type of nonterminal while expanding state.";
  if (nonterminal == PhoneSymbolFor(kNontermEnd)) return ExpandStateEnd(instance_id, state);
  if (nonterminal >= PhoneSymbolFor(kNontermUserDefined))
    return ExpandStateUserDefined(instance_id, state);
  KALDI_ERR << "Encountered unexpected type of nonterminal " << nonterminal
            << " while expanding state.";
}

namespace {

// The arc that replaces a leaving arc followed by an arriving arc.
template <class Arc>
Arc CombineArcs(const Arc &leaving_arc, const Arc &arriving_arc, float cost_correction) {
  // The combined arc has room for one output label, the arriving arc's. PrepareForGrammarFst has
  // moved labels of leaving arcs onto epsilon arcs.
  KALDI_ASSERT(leaving_arc.olabel == 0);
  return Arc(0, arriving_arc.olabel,
             typename Arc::Weight(cost_correction + leaving_arc.weight.Value() +
                                  arriving_arc.weight.Value()),
             arriving_arc.nextstate);
}

}  // namespace

// Returns from a sub-graph: each exit arc is joined to the parent's re-entry arc for the same
// left-context phone, and the new arc ends in the parent instance. Instance 0 has no parent and so
// cannot get here.
template <class FST>
std::shared_ptr<const typename GrammarFstTpl<FST>::ExpandedState>
GrammarFstTpl<FST>::ExpandStateEnd(int32_t instance_id, BaseStateId state) {
  if (instance_id == 0) KALDI_ERR << "Did not expect #nonterm_end symbol in FST-instance 0.";
  const FstInstance &instance = instances_[instance_id];
  const FstInstance &parent = instances_[instance.parent_instance];
  auto ans = std::make_shared<ExpandedState>();
  ans->dest_fst_instance = instance.parent_instance;
  // The lexicon put -log(#left contexts) on each parallel re-entry arc.
  float num_reentry_arcs = static_cast<float>(instance.parent_reentry_arcs.size());
  // With four re-entry arcs this adds -log 4, about -1.386, which cancels a cost of log 4 on the
  // arc that is taken.
  float cost_correction = -std::log(num_reentry_arcs);
  ArcIterator<BaseFst> parent_aiter(*parent.fst, instance.parent_state);
  for (ArcIterator<BaseFst> aiter(*instance.fst, state); !aiter.Done(); aiter.Next()) {
    const BaseArc &leaving_arc = aiter.Value();
    int32_t nonterminal, left_context_phone;
    DecodeSymbol(leaving_arc.ilabel, &nonterminal, &left_context_phone);
    KALDI_ASSERT(nonterminal == PhoneSymbolFor(kNontermEnd) &&
                 ">1 nonterminals from a state; did you use PrepareForGrammarFst()?");
    auto reentry = instance.parent_reentry_arcs.find(left_context_phone);
    if (reentry == instance.parent_reentry_arcs.end())
      KALDI_ERR << "FST with index " << instance.ifst_index << " ends with left-context-phone "
                << left_context_phone
                << " but parent FST does not support that left-context at the return point.";
    // The map holds arc positions within the return state, which is the state parent_aiter walks.
    parent_aiter.Seek(reentry->second);
    if (leaving_arc.olabel != 0) KALDI_ERR << "Leaving arc has zero olabel.";
    ans->arcs.push_back(CombineArcs(leaving_arc, parent_aiter.Value(), cost_correction));
  }
  return ans;
}

// Enters a sub-graph: each calling arc is joined to the child's entry arc for the same
// left-context phone, and the new arc ends in the child instance. The calling arc's own nextstate
// is the return state, used to pick the child and not as a destination.
template <class FST>
std::shared_ptr<const typename GrammarFstTpl<FST>::ExpandedState>
GrammarFstTpl<FST>::ExpandStateUserDefined(int32_t instance_id, BaseStateId state) {
  // Refers to the FST itself and not to the instance, so it stays valid when GetChildInstanceId
  // makes instances_ grow.
  const BaseFst &fst = *instances_[instance_id].fst;
  auto ans = std::make_shared<ExpandedState>();
  int32_t dest_fst_instance = -1;
  for (ArcIterator<BaseFst> aiter(fst, state); !aiter.Done(); aiter.Next()) {
    const BaseArc &leaving_arc = aiter.Value();
    int32_t nonterminal, left_context_phone;
    DecodeSymbol(leaving_arc.ilabel, &nonterminal, &left_context_phone);
    int32_t child_instance_id = GetChildInstanceId(instance_id, nonterminal, leaving_arc.nextstate);
    // One expanded state has room for a single destination instance, so its arcs must agree on
    // nonterminal and return state; the categories in PrepareForGrammarFst ensure that.
    if (dest_fst_instance < 0)
      dest_fst_instance = child_instance_id;
    else if (dest_fst_instance != child_instance_id)
      KALDI_ERR << "Same state leaves to different FST instances "
                   "(Did you use PrepareForGrammarFst()?)";
    int32_t child_ifst_index = instances_[child_instance_id].ifst_index;
    const BaseFst &child_fst = *instances_[child_instance_id].fst;
    // InitEntryArcs fills this same map, so the reference sees the new entries.
    std::unordered_map<int32_t, int32_t> &entry_arcs = entry_arcs_[child_ifst_index];
    // A sub-FST without states contributes no arc: the state is a dead end.
    if (entry_arcs.empty() && !InitEntryArcs(child_ifst_index)) continue;
    // The lexicon put -log(#left contexts) on each parallel entry arc.
    float num_entry_arcs = static_cast<float>(entry_arcs.size());
    float cost_correction = -std::log(num_entry_arcs);
    auto entry = entry_arcs.find(left_context_phone);
    if (entry == entry_arcs.end())
      KALDI_ERR << "FST for nonterminal " << nonterminal
                << " does not have an entry point for left-context-phone " << left_context_phone;
    ArcIterator<BaseFst> child_aiter(child_fst, child_fst.Start());
    child_aiter.Seek(entry->second);
    ans->arcs.push_back(CombineArcs(leaving_arc, child_aiter.Value(), cost_correction));
  }
  // Set even if no arc was added, because the child instance is created before its FST is found to
  // have no states.
  ans->dest_fst_instance = dest_fst_instance;
  return ans;
}

// The member templates are defined in this source file, so another FST type needs its own line
// here to link.
template class GrammarFstTpl<const ConstFst<StdArc> >;
template class GrammarFstTpl<VectorFst<StdArc> >;

}  // namespace fst
