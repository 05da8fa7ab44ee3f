/*
 * Builds the H transducer as a set of loops through one state, 0, which is both start and final.
 * GetHTransducer walks the context labels from 1 up and gets a small acceptor for each: a one-arc
 * acceptor for disambiguation and grammar labels, or the phone's HMM from GetHmmAsFsa. It then
 * splices that acceptor in between state 0 and state 0, with the context label as output on the
 * way in. Two maps live for one call: one owns the HMM acceptors, keyed by phone and pdfs, and the
 * other remembers how each was entered, so that labels with equal HMMs share states.
 */
#include "hmm/hmm-utils.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "fstext/grammar-nonterminals.h"
#include "fstext/remove-eps-local.h"

namespace kaldi {

using fst::StdArc;
using fst::VectorFst;
typedef StdArc::StateId StateId;
typedef StdArc::Weight Weight;

namespace {

// 0 -label:label-> 1, with 1 final.
std::unique_ptr<VectorFst<StdArc>> TrivialAcceptor(int32 label) {
  auto fsa = std::make_unique<VectorFst<StdArc>>();
  fsa->AddState();
  fsa->AddState();
  fsa->SetStart(0);
  fsa->SetFinal(1, Weight::One());
  fsa->AddArc(0, StdArc(label, label, Weight::One(), 1));
  return fsa;
}

// The encoded grammar label of an entry [-nonterminal, left-context phone].
int32 GrammarLabel(const std::vector<int32> &entry, int32 nonterm_phones_offset) {
  // The default offset of -1 ends here, so grammar labels work only when the option is set.
  if (nonterm_phones_offset <= 0)
    KALDI_ERR << "ilabel-info seems to be for grammar-FST.  You need to supply the "
                 "--nonterm-phones-offset option.";
  // With offset 8 the entry {-9, 1} becomes 10009001 and {-10, 4} becomes 10010004: the
  // nonterminal is multiplied up to leave room for the phone in the low digits.
  int32 nonterminal = -entry[0], left_context_phone = entry[1];
  // The phone may equal the offset itself, so {-9, 8} passes with offset 8, while {-9, 9} is
  // refused.
  if (nonterminal <= nonterm_phones_offset || left_context_phone <= 0 ||
      left_context_phone > nonterm_phones_offset)
    KALDI_ERR << "Could not interpret this ilabel-info with --nonterm-phones-offset="
              << nonterm_phones_offset << ": nonterminal,left-context-phone=" << nonterminal << ','
              << left_context_phone;
  return fst::kNontermBigNumber + nonterminal * fst::GetEncodingMultiple(nonterm_phones_offset) +
         left_context_phone;
}

// The transition scale is not part of the key, so a cache must serve one scale only;
// GetHTransducer makes a new one for each call.
typedef std::pair<int32, std::vector<int32>> HmmCacheKey;  // central phone, pdfs

// The HMM of the phone in context `window` as an acceptor of transition ids
// (self-loops left out, their probability factored out of the others).
// Phones with the same pdfs share one acceptor through `cache`.
const VectorFst<StdArc> *GetHmmAsFsa(
    const std::vector<int32> &window, const ContextDependencyInterface &ctx_dep,
    const TransitionModel &trans_model, BaseFloat transition_scale,
    std::map<HmmCacheKey, std::unique_ptr<VectorFst<StdArc>>> *cache) {
  if (static_cast<int32>(window.size()) != ctx_dep.ContextWidth())
    KALDI_ERR << "Context size mismatch, ilabel-info [from context FST is " << window.size()
              << ", context-dependency object expects " << ctx_dep.ContextWidth();
  int32 phone = window[ctx_dep.CentralPosition()];
  if (phone == 0) KALDI_ERR << "phone == 0.  Some mismatch happened, or there is a code error.";
  const HmmTopology &topo = trans_model.GetTopo();
  const HmmTopology::TopologyEntry &entry = topo.TopologyForPhone(phone);
  std::vector<int32> pdfs(topo.NumPdfClasses(phone));
  for (size_t pdf_class = 0; pdf_class < pdfs.size(); pdf_class++) {
    if (!ctx_dep.Compute(window, static_cast<int32>(pdf_class), &pdfs[pdf_class])) {
      std::ostringstream os;
      for (int32 p : window) os << ' ' << p;
      KALDI_ERR << "GetHmmAsFsa: context-dependency object could not produce an answer: "
                << "pdf-class = " << pdf_class << " ctx-window =" << os.str();
    }
  }
  // The lookup creates an empty slot on a miss. The reference stays valid because std::map does
  // not move its elements, and the slot is filled at the end.
  std::unique_ptr<VectorFst<StdArc>> &cached = (*cache)[HmmCacheKey(phone, pdfs)];
  if (cached != nullptr) return cached.get();

  auto fsa = std::make_unique<VectorFst<StdArc>>();
  // State h of the acceptor is HMM state h, so the destinations in the topology serve as state
  // numbers unchanged.
  for (size_t h = 0; h < entry.size(); h++) fsa->AddState();
  fsa->SetStart(0);
  fsa->SetFinal(static_cast<StateId>(entry.size()) - 1, Weight::One());
  for (size_t h = 0; h < entry.size(); h++) {
    const HmmTopology::HmmState &hmm_state = entry[h];
    int32 trans_state = -1;
    // A non-emitting state has no transition state. Its arcs become epsilons weighted straight
    // from the topology.
    if (hmm_state.forward_pdf_class != kNoPdf)
      trans_state = trans_model.TupleToTransitionState(phone, static_cast<int32>(h),
                                                       pdfs[hmm_state.forward_pdf_class],
                                                       pdfs[hmm_state.self_loop_pdf_class]);
    for (size_t k = 0; k < hmm_state.transitions.size(); k++) {
      int32 dest = hmm_state.transitions[k].first;
      if (dest == static_cast<int32>(h)) continue;  // self-loops come later
      if (trans_state == -1) {
        fsa->AddArc(h, StdArc(0, 0, -Log(hmm_state.transitions[k].second), dest));
        continue;
      }
      // k counts the skipped self-loop too, since transition ids number all transitions of the
      // state.
      int32 tid = trans_model.PairToTransitionId(trans_state, static_cast<int32>(k));
      // Dividing by the probability of leaving renormalizes the remaining arcs. With a self-loop
      // of 0.5 and exits of 0.3 and 0.2, the exits become 0.6 and 0.4; a single exit gets cost 0.
      BaseFloat log_prob =
          trans_model.GetTransitionLogProb(tid) - trans_model.GetNonSelfLoopLogProb(trans_state);
      fsa->AddArc(h, StdArc(tid, tid, -log_prob, dest));
    }
  }
  // Epsilons go before the scale is applied, so their removal works on unscaled probabilities.
  fst::RemoveEpsLocal(fsa.get());
  for (StateId s = 0; s < fsa->NumStates(); s++) {
    for (fst::MutableArcIterator<VectorFst<StdArc>> aiter(fsa.get(), s); !aiter.Done();
         aiter.Next()) {
      StdArc arc = aiter.Value();
      arc.weight = arc.weight.Value() * transition_scale;
      aiter.SetValue(arc);
    }
    // Non-final states have infinite cost and are left alone; a scale of 0 would turn that into
    // NaN.
    if (fsa->Final(s) != Weight::Zero()) fsa->SetFinal(s, fsa->Final(s).Value() * transition_scale);
  }
  // The cache keeps ownership. The returned pointer lasts as long as the cache and also serves as
  // the identity of this HMM.
  cached = std::move(fsa);
  return cached.get();
}

}  // namespace

VectorFst<StdArc> *GetHTransducer(const std::vector<std::vector<int32>> &ilabel_info,
                                  const ContextDependencyInterface &ctx_dep,
                                  const TransitionModel &trans_model,
                                  const HTransducerConfig &config,
                                  std::vector<int32> *disambig_syms_left) {
  // Label 0 is epsilon, so its entry must be empty and the loop below starts at 1.
  KALDI_ASSERT(!ilabel_info.empty() && ilabel_info[0].empty());
  disambig_syms_left->clear();
  std::map<HmmCacheKey, std::unique_ptr<VectorFst<StdArc>>> hmm_cache;
  std::map<const VectorFst<StdArc> *, StdArc> entry_arcs;  // first arc of each HMM in H
  // Starts just past the last transition id: with 10 ids, the first disambiguation label becomes
  // 11.
  int32 next_disambig = trans_model.NumTransitionIds() + 1;

  auto h_fst = std::make_unique<VectorFst<StdArc>>();
  h_fst->AddState();
  h_fst->SetStart(0);
  h_fst->SetFinal(0, Weight::One());
  for (size_t j = 1; j < ilabel_info.size(); j++) {
    const std::vector<int32> &entry = ilabel_info[j];
    KALDI_ASSERT(!entry.empty());
    const int32 olabel = static_cast<int32>(j);
    // Set only for one-off acceptors; null means that the acceptor belongs to hmm_cache.
    std::unique_ptr<VectorFst<StdArc>> own_fsa;
    const VectorFst<StdArc> *fsa;
    if (entry.size() == 1 && entry[0] <= 0) {
      disambig_syms_left->push_back(next_disambig);
      own_fsa = TrivialAcceptor(next_disambig++);
      fsa = own_fsa.get();
    } else if (entry.size() == 2 && entry[0] < 0) {
      own_fsa = TrivialAcceptor(GrammarLabel(entry, config.nonterm_phones_offset));
      fsa = own_fsa.get();
    } else if (entry[0] < 0) {
      KALDI_ERR << "Could not decode this ilabel_info entry.";
    } else {
      fsa = GetHmmAsFsa(entry, ctx_dep, trans_model, config.transition_scale, &hmm_cache);
      // An HMM already in H needs no second copy. One more arc from state 0, with this label as
      // output, leads into the existing states.
      auto seen = entry_arcs.find(fsa);
      if (seen != entry_arcs.end()) {
        StdArc arc = seen->second;
        arc.olabel = olabel;
        h_fst->AddArc(0, arc);
        continue;
      }
    }

    // Copy the acceptor into H between state 0 and state 0. A start state
    // with one arc out and none in is merged into H's state 0.
    StateId fsa_start = fsa->Start();
    bool start_has_arcs_in = false;
    for (StateId s = 0; s < fsa->NumStates(); s++)
      for (fst::ArcIterator<VectorFst<StdArc>> aiter(*fsa, s); !aiter.Done(); aiter.Next())
        if (aiter.Value().nextstate == fsa_start) start_has_arcs_in = true;
    // Merging a start state that has arcs coming in would let other phones enter the middle of
    // this HMM through state 0. Exactly one arc out also means that a single entry_arc describes
    // the whole way in.
    bool shared_start = !start_has_arcs_in && fsa->NumArcs(fsa_start) == 1 &&
                        fsa->Final(fsa_start) == Weight::Zero();
    std::vector<StateId> state_map(fsa->NumStates());
    for (StateId s = 0; s < fsa->NumStates(); s++)
      state_map[s] = (shared_start && s == fsa_start) ? 0 : h_fst->AddState();
    StdArc entry_arc;
    // Without merging, an extra arc with epsilon input carries the context label.
    if (!shared_start) {
      entry_arc = StdArc(0, olabel, Weight::One(), state_map[fsa_start]);
      h_fst->AddArc(0, entry_arc);
    }
    for (StateId s = 0; s < fsa->NumStates(); s++) {
      for (fst::ArcIterator<VectorFst<StdArc>> aiter(*fsa, s); !aiter.Done(); aiter.Next()) {
        const StdArc &arc = aiter.Value();
        bool is_entry = shared_start && s == fsa_start;
        // The label is output on the entry arc only, so each pass through the HMM emits it once.
        StdArc h_arc(arc.ilabel, is_entry ? olabel : 0, arc.weight, state_map[arc.nextstate]);
        if (is_entry) entry_arc = h_arc;
        h_fst->AddArc(state_map[s], h_arc);
      }
      // Ending the phone returns to state 0, where the next one can start; the final cost moves
      // onto this epsilon arc.
      if (fsa->Final(s) != Weight::Zero())
        h_fst->AddArc(state_map[s], StdArc(0, 0, fsa->Final(s), 0));
    }
    // One-off acceptors are freed at the end of the iteration, and a later HMM could get the same
    // address, so they must not be remembered by pointer.
    if (own_fsa == nullptr) entry_arcs[fsa] = entry_arc;
  }
  return h_fst.release();
}

}  // namespace kaldi
