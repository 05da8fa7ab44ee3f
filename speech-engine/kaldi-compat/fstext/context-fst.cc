/*
 * Composes a left-biphone context transducer with an input FST, creating the context side on
 * demand. ComposeContextLeftBiphone collects the phones, then walks pairs of states breadth first
 * and asks GetArc for the context arc matching each non-epsilon input label. A context state is
 * itself a symbol value: 0 at the start, the last phone, or a nonterminal. FindLabel numbers each
 * distinct label sequence on first use, so input labels of the result index a table that is
 * complete only when the walk ends.
 */
#include "fstext/context-fst.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "base/kaldi-error.h"
#include "fstext/grammar-nonterminals.h"

namespace fst {

using kaldi::int32;

// Phones, disambiguation symbols and the offset must be positive and distinct, because GetArc
// tells the cases apart by value alone. A symbol repeated within one list is rejected too.
InverseLeftBiphoneContextFst::InverseLeftBiphoneContextFst(int32 nonterm_phones_offset,
                                                           const std::vector<int32> &phones,
                                                           const std::vector<int32> &disambig_syms)
    : nonterm_phones_offset_(nonterm_phones_offset),
      phones_(phones.begin(), phones.end()),
      disambig_syms_(disambig_syms.begin(), disambig_syms.end()) {
  std::vector<int32> all_syms(phones);
  all_syms.insert(all_syms.end(), disambig_syms.begin(), disambig_syms.end());
  all_syms.push_back(nonterm_phones_offset);
  std::sort(all_syms.begin(), all_syms.end());
  if (std::adjacent_find(all_syms.begin(), all_syms.end()) != all_syms.end())
    KALDI_ERR << "There was overlap between disambig symbols, phones, and/or "
                 "--nonterm-phones-offset";
  if (all_syms.front() <= 0)
    KALDI_ERR << "Symbols <= 0 were passed in as phones, disambig-syms, or "
                 "nonterm-phones-offset.";
  // If the offset is the largest symbol, nothing can lie above it and the check is not needed.
  if (all_syms.back() != nonterm_phones_offset) {
    for (int32 i = 1; i <= 3; i++) {
      int32 symbol = nonterm_phones_offset + i;
      if (std::binary_search(all_syms.begin(), all_syms.end(), symbol))
        KALDI_ERR << "The symbol " << symbol << " = --nonterm-phones-offset + " << i
                  << " was listed as a phone or disambig symbol.";
    }
  }
  if (phones.empty())
    KALDI_WARN << "Context FST created but there are no phone symbols: probably "
                  "input FST was empty.";
  // Label 0 is taken by the empty sequence, so FindLabel hands out real labels from 1.
  ilabel_info_.emplace_back();
  ilabel_map_[std::vector<int32>()] = 0;
}

// The begin and user-defined states are not final: a phone or the offset symbol must still follow.
InverseLeftBiphoneContextFst::Weight InverseLeftBiphoneContextFst::Final(StateId s) {
  bool final_state = s == 0 || IsPhone(s) || s == nonterm_phones_offset_ + kNontermEnd;
  return final_state ? Weight::One() : Weight::Zero();
}

InverseLeftBiphoneContextFst::Label InverseLeftBiphoneContextFst::FindLabel(
    const std::vector<int32> &label_info) {
  auto found = ilabel_map_.find(label_info);
  if (found != ilabel_map_.end()) return found->second;
  // The size before the push is the index the new entry gets, which keeps the table and the map in
  // step.
  Label label = static_cast<Label>(ilabel_info_.size());
  ilabel_info_.push_back(label_info);
  ilabel_map_.emplace(label_info, label);
  return label;
}

// Returns false when the state has no arc for ilabel; arc is partly overwritten even then. For
// example, phones 5 then 7 from state 0 give the sequences {0, 5} and {5, 7}, ending in state 7.
bool InverseLeftBiphoneContextFst::GetArc(StateId s, Label ilabel, Arc *arc) {
  const int32 offset = nonterm_phones_offset_;
  const int32 begin = offset + kNontermBegin, end = offset + kNontermEnd,
              reenter = offset + kNontermReenter, user = offset + kNontermUserDefined;
  arc->ilabel = ilabel;
  arc->weight = Weight::One();
  if (s == 0 || IsPhone(s)) {
    // Next to a nonterminal, an empty left context is written as the offset, whereas the phone
    // case below writes 0.
    int32 left = s == 0 ? offset : static_cast<int32>(s);
    if (IsDisambig(ilabel)) {
      // A self-loop, so the next phone still sees the same left context.
      arc->olabel = FindLabel({-ilabel});
      arc->nextstate = s;
    } else if (IsPhone(ilabel)) {
      arc->olabel = FindLabel({static_cast<int32>(s), ilabel});
      arc->nextstate = ilabel;
    } else if (ilabel == begin && s == 0) {
      arc->olabel = 0;
      arc->nextstate = begin;
    } else if (ilabel == end) {
      arc->olabel = FindLabel({-end, left});
      arc->nextstate = end;
    } else if (ilabel >= user) {
      // All user-defined nonterminals share one next state; which one it was survives only in the
      // label.
      arc->olabel = FindLabel({-ilabel, left});
      arc->nextstate = user;
    } else {
      return false;
    }
    return true;
  }
  if (s == begin || s == user) {
    // The symbol after a nonterminal names the left context to go on with, the offset meaning none
    // and leading back to state 0.
    if (!IsPhone(ilabel) && ilabel != offset) return false;
    arc->olabel = FindLabel({s == begin ? -begin : -reenter, ilabel});
    arc->nextstate = ilabel == offset ? 0 : ilabel;
    return true;
  }
  if (s == end) return false;
  KALDI_ERR << "Invalid state encountered";
}

void ComposeContextLeftBiphone(int32 nonterm_phones_offset,
                               const std::vector<int32> &disambig_syms_in,
                               const VectorFst<StdArc> &ifst, VectorFst<StdArc> *ofst,
                               std::vector<std::vector<int32>> *ilabels) {
  typedef StdArc::StateId StateId;
  std::vector<int32> disambig_syms(disambig_syms_in);
  // Sorted for the binary search below.
  std::sort(disambig_syms.begin(), disambig_syms.end());
  std::vector<int32> phones;
  for (StateId s = 0; s < ifst.NumStates(); s++) {
    for (ArcIterator<VectorFst<StdArc>> aiter(ifst, s); !aiter.Done(); aiter.Next()) {
      int32 ilabel = aiter.Value().ilabel;
      // Labels from the offset upwards are not collected as phones; GetArc handles them as
      // nonterminals.
      if (ilabel != 0 && ilabel < nonterm_phones_offset &&
          !std::binary_search(disambig_syms.begin(), disambig_syms.end(), ilabel))
        phones.push_back(ilabel);
    }
  }
  std::sort(phones.begin(), phones.end());
  // Duplicates must go, since the constructor raises an error on them.
  phones.erase(std::unique(phones.begin(), phones.end()), phones.end());

  InverseLeftBiphoneContextFst inv_c(nonterm_phones_offset, phones, disambig_syms);
  // ofst must not be the same object as ifst, which is still read below.
  ofst->DeleteStates();
  if (ifst.Start() != kNoStateId) {
    // Breadth-first over (context state, ifst state) pairs.
    std::map<std::pair<StateId, StateId>, StateId> pair_ids;
    std::deque<std::pair<StateId, StateId>> queue;
    auto find_state = [&](StateId c, StateId g) {
      // The proposed id is used only if the pair is new, and AddState then creates exactly that
      // state.
      auto inserted = pair_ids.emplace(std::make_pair(c, g), ofst->NumStates());
      if (inserted.second) {
        ofst->AddState();
        queue.emplace_back(c, g);
      }
      return inserted.first->second;
    };
    ofst->SetStart(find_state(inv_c.Start(), ifst.Start()));
    while (!queue.empty()) {
      std::pair<StateId, StateId> pair = queue.front();
      queue.pop_front();
      StateId s = pair_ids[pair];
      // Zero if either side is not final, so both must be.
      TropicalWeight final_weight = Times(inv_c.Final(pair.first), ifst.Final(pair.second));
      if (final_weight != TropicalWeight::Zero()) ofst->SetFinal(s, final_weight);
      for (ArcIterator<VectorFst<StdArc>> aiter(ifst, pair.second); !aiter.Done(); aiter.Next()) {
        const StdArc &arc = aiter.Value();
        // An epsilon advances ifst alone and leaves the context unchanged.
        if (arc.ilabel == 0) {
          StateId next = find_state(pair.first, arc.nextstate);
          ofst->AddArc(s, StdArc(0, arc.olabel, arc.weight, next));
          continue;
        }
        StdArc context_arc;
        // Input arcs the context does not allow are dropped, so a state may be left without a path
        // to a final one.
        if (!inv_c.GetArc(pair.first, arc.ilabel, &context_arc)) continue;
        StateId next = find_state(context_arc.nextstate, arc.nextstate);
        ofst->AddArc(
            s, StdArc(context_arc.olabel, arc.olabel, Times(context_arc.weight, arc.weight), next));
      }
    }
  }
  inv_c.SwapIlabelInfo(ilabels);
}

}  // namespace fst
