// A decoding graph assembled on the fly from a top-level FST and sub-FSTs
// that stand for nonterminals. Arcs into and out of a sub-FST are labelled
// with encoded (nonterminal, left-context phone) pairs; the grammar FST joins
// them into epsilon arcs as the decoder walks the graph, with one instance of
// a sub-FST per call site.
#ifndef KALDI_FSTEXT_GRAMMAR_FST_H_
#define KALDI_FSTEXT_GRAMMAR_FST_H_

#include <fst/fstlib.h>

#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/kaldi-common.h"
#include "fstext/grammar-fst-prepare.h"

namespace fst {

// Arc of a grammar FST: 64-bit state ids (instance << 32 | base state).
struct GrammarFstArc {
  typedef TropicalWeight Weight;
  typedef int32_t Label;
  typedef int64_t StateId;

  Label ilabel;
  Label olabel;
  Weight weight;
  StateId nextstate;

  GrammarFstArc() {}
  GrammarFstArc(Label ilabel, Label olabel, Weight weight, StateId nextstate)
      : ilabel(ilabel), olabel(olabel), weight(weight), nextstate(nextstate) {}
};

template <class FST>
class ArcIterator;

// Offers the part of the FST interface that the decoder uses (Start, Final,
// NumInputEpsilons, arc iteration); it is not an fst::Fst. Arc iteration
// expands special states lazily and memoises them, so the object is not
// thread-safe even through a const reference.
template <class FST>
class GrammarFstTpl {
 public:
  typedef GrammarFstArc Arc;
  typedef TropicalWeight Weight;
  typedef int64_t StateId;
  typedef int32_t Label;
  typedef typename std::remove_const<FST>::type BaseFst;
  typedef typename BaseFst::Arc BaseArc;
  typedef typename BaseArc::StateId BaseStateId;

  // nonterm_phones_offset is the phone id of #nonterm_bos; ifsts pairs each
  // user nonterminal's phone id with its FST (which may have no states, and
  // then behaves as a dead end). Errors on a repeated or too small
  // nonterminal, and on a first sub-FST whose start state is malformed.
  GrammarFstTpl(int32_t nonterm_phones_offset, std::shared_ptr<const BaseFst> top_fst,
                const std::vector<std::pair<int32_t, std::shared_ptr<const BaseFst> > > &ifsts);

  // Shares the FSTs and copies the instance tables.
  GrammarFstTpl(const GrammarFstTpl &other) = default;
  GrammarFstTpl &operator=(const GrammarFstTpl &) = delete;

  // The top FST's start state, in instance 0.
  StateId Start() const {
    BaseStateId s = top_fst_->Start();
    return s == kNoStateId ? kNoStateId : static_cast<StateId>(s);
  }

  // Only instance-0 states are final; the marker weight of special states
  // reads as Zero.
  Weight Final(StateId s) const;

  // 1 for a special state (its expansion is all epsilon arcs); otherwise the
  // underlying FST's count.
  size_t NumInputEpsilons(StateId s) const;

  const std::string &Type() const {
    static const std::string type = "grammar";
    return type;
  }

 private:
  friend class ArcIterator<GrammarFstTpl<FST> >;

  // The arcs of a special state after joining, all leading into one
  // instance.
  struct ExpandedState {
    int32_t dest_fst_instance;
    std::vector<BaseArc> arcs;
  };

  struct FstInstance {
    int32_t ifst_index;  // index into ifsts_, -1 for the top FST
    const BaseFst *fst;
    // Special states expanded so far; immutable once made.
    std::unordered_map<BaseStateId, std::shared_ptr<const ExpandedState> > expanded_states;
    // (nonterminal << 32) + return state -> child instance.
    std::unordered_map<int64_t, int32_t> child_instances;
    int32_t parent_instance;
    BaseStateId parent_state;  // the return state in the parent
    // Left-context phone -> index of the parent_state arc that re-enters.
    std::unordered_map<int32_t, int32_t> parent_reentry_arcs;
  };

  void InitNonterminalMap();
  // Fills entry_arcs_[i]; false if that FST has no states.
  bool InitEntryArcs(int32_t i);
  // Maps the left-context phone of each arc of state to the arc's index,
  // checking that every arc carries expected_nonterminal.
  void InitEntryOrReentryArcs(const BaseFst &fst, BaseStateId state, int32_t expected_nonterminal,
                              std::unordered_map<int32_t, int32_t> *phone_to_arc);
  int32_t GetChildInstanceId(int32_t instance_id, int32_t nonterminal, BaseStateId state);
  const ExpandedState *GetExpandedState(int32_t instance_id, BaseStateId state);
  std::shared_ptr<const ExpandedState> ExpandState(int32_t instance_id, BaseStateId state);
  std::shared_ptr<const ExpandedState> ExpandStateEnd(int32_t instance_id, BaseStateId state);
  std::shared_ptr<const ExpandedState> ExpandStateUserDefined(int32_t instance_id,
                                                              BaseStateId state);
  void DecodeSymbol(Label label, int32_t *nonterminal, int32_t *left_context_phone) const;
  int32_t PhoneSymbolFor(NonterminalValues n) const { return nonterm_phones_offset_ + n; }

  int32_t nonterm_phones_offset_;
  std::shared_ptr<const BaseFst> top_fst_;
  std::vector<std::pair<int32_t, std::shared_ptr<const BaseFst> > > ifsts_;
  std::unordered_map<int32_t, int32_t> nonterminal_map_;  // nonterminal -> ifsts_ index
  // Per sub-FST: left-context phone -> index of its start state's entry arc.
  std::vector<std::unordered_map<int32_t, int32_t> > entry_arcs_;
  std::vector<FstInstance> instances_;
};

// Iterates a grammar state's arcs. Call Done() before each Value().
template <class FST>
class ArcIterator<GrammarFstTpl<FST> > {
 public:
  typedef typename GrammarFstTpl<FST>::Arc Arc;
  typedef typename GrammarFstTpl<FST>::BaseArc BaseArc;
  typedef typename GrammarFstTpl<FST>::BaseFst BaseFst;
  typedef typename Arc::StateId StateId;
  typedef typename BaseArc::StateId BaseStateId;

  ArcIterator(const GrammarFstTpl<FST> &fst_in, StateId s) {
    GrammarFstTpl<FST> &fst = const_cast<GrammarFstTpl<FST> &>(fst_in);
    int32_t instance_id = static_cast<int32_t>(s >> 32);
    BaseStateId base_state = static_cast<int32_t>(s);
    const BaseFst *base_fst = fst.instances_[instance_id].fst;
    if (base_fst->Final(base_state).Value() != kGrammarFstSpecialWeight) {
      dest_instance_ = instance_id;
      base_fst->InitArcIterator(base_state, &data_);
    } else {
      const auto *expanded = fst.GetExpandedState(instance_id, base_state);
      dest_instance_ = expanded->dest_fst_instance;
      data_.base = nullptr;
      data_.arcs = expanded->arcs.data();
      data_.narcs = expanded->arcs.size();
      data_.ref_count = nullptr;
    }
  }
  ~ArcIterator() {
    if (data_.base)
      delete data_.base;
    else if (data_.ref_count)
      --(*data_.ref_count);
  }
  ArcIterator(const ArcIterator &) = delete;
  ArcIterator &operator=(const ArcIterator &) = delete;

  bool Done() {
    if (i_ >= data_.narcs) return true;
    const BaseArc &base = data_.arcs[i_];
    arc_.ilabel = base.ilabel;
    arc_.olabel = base.olabel;
    arc_.weight = base.weight;
    arc_.nextstate = (static_cast<int64_t>(dest_instance_) << 32) | base.nextstate;
    return false;
  }
  void Next() { ++i_; }
  const Arc &Value() const { return arc_; }

 private:
  ArcIteratorData<BaseArc> data_;
  size_t i_ = 0;
  int32_t dest_instance_;
  Arc arc_;
};

typedef GrammarFstTpl<const ConstFst<StdArc> > ConstGrammarFst;
typedef GrammarFstTpl<VectorFst<StdArc> > VectorGrammarFst;

}  // namespace fst

#endif  // KALDI_FSTEXT_GRAMMAR_FST_H_
