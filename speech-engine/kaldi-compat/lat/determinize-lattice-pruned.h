// Pruned determinization of state-level lattices: one path per word sequence
// whose best path lies within a beam of the overall best, carrying that best
// path's weight and transition-id string.
#ifndef KALDI_LAT_DETERMINIZE_LATTICE_PRUNED_H_
#define KALDI_LAT_DETERMINIZE_LATTICE_PRUNED_H_

#include <fst/fstlib.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/kaldi-common.h"
#include "fstext/lattice-topsort.h"
#include "fstext/lattice-utils.h"
#include "fstext/lattice-weight.h"
#include "lat/flat-lattice.h"

namespace fst {

struct DeterminizeLatticePrunedOptions {
  float delta = kDelta;      // tolerance when comparing subset weights
  int max_mem = -1;          // approximate memory limit in bytes; -1: none
  int max_loop = -1;         // limit on one epsilon closure; -1: none
  int max_states = -1;       // stop after this many output states; -1: none
  int max_arcs = -1;         // stop after this many output arcs; -1: none
  float retry_cutoff = 0.5;  // retry with a narrower beam below this share
};

struct DeterminizeLatticePhonePrunedOptions {
  float delta = kDelta;
  int max_mem = 50000000;
  bool phone_determinize = true;  // a cheaper first pass on phones
  bool word_determinize = true;
  bool minimize = false;
};

typedef ArcTpl<LatticeWeightTpl<float> > DeterminizeLatticeArc;
typedef ArcTpl<CompactLatticeWeightTpl<LatticeWeightTpl<float>, int32_t> >
    DeterminizeCompactLatticeArc;

// Determinizes ifst on its input labels, keeping only what lies within beam
// of the best path; output labels become the strings. REQUIRES: ifst is
// topologically sorted. Returns false if a limit stopped the search before
// the beam was covered.
bool DeterminizeLatticePruned(
    const ExpandedFst<DeterminizeLatticeArc> &ifst, double beam,
    MutableFst<DeterminizeCompactLatticeArc> *ofst,
    DeterminizeLatticePrunedOptions opts = DeterminizeLatticePrunedOptions());

// The same with the strings expanded into chains of arcs (labels on the
// input side, string elements on the output side).
bool DeterminizeLatticePruned(
    const ExpandedFst<DeterminizeLatticeArc> &ifst, double beam,
    MutableFst<DeterminizeLatticeArc> *ofst,
    DeterminizeLatticePrunedOptions opts = DeterminizeLatticePrunedOptions());

// Removes every final weight and arc that lies on no complete path within
// beam of the best; false (with a warning) if fst is cyclic.
bool PruneLattice(float beam, MutableFst<DeterminizeLatticeArc> *fst);

namespace internal {

// The options of one pruned pass of a phone-then-word determinization.
inline DeterminizeLatticePrunedOptions PrunedOptionsOf(
    const DeterminizeLatticePhonePrunedOptions &opts) {
  DeterminizeLatticePrunedOptions pruned_opts;
  pruned_opts.delta = opts.delta;
  pruned_opts.max_mem = opts.max_mem;
  return pruned_opts;
}

// The phone a transition id enters (its first HMM state, not a self-loop),
// or 0 for any other transition id and for epsilon.
template <class TransitionModel>
int32_t PhoneEnteredBy(const TransitionModel &trans_model, int32_t tid) {
  if (tid == 0 || trans_model.TransitionIdToHmmState(tid) != 0 || trans_model.IsSelfLoop(tid))
    return 0;
  const int32_t phone = trans_model.TransitionIdToPhone(tid);
  KALDI_ASSERT(phone != 0);
  return phone;
}

// Gives every arc that enters a phone (first transition, not a self-loop) a
// phone symbol above the largest input label: as its input label when it
// has no word, else on an extra arc after it. Returns the first phone symbol.
template <class TransitionModel>
int32_t InsertPhoneSymbols(const TransitionModel &trans_model,
                           MutableFst<DeterminizeLatticeArc> *fst) {
  typedef DeterminizeLatticeArc Arc;
  int32_t max_label = 0;
  for (StateIterator<MutableFst<Arc> > siter(*fst); !siter.Done(); siter.Next())
    for (ArcIterator<MutableFst<Arc> > aiter(*fst, siter.Value()); !aiter.Done(); aiter.Next())
      max_label = std::max(max_label, aiter.Value().ilabel);
  int32_t first_phone = max_label + 1;
  Arc::StateId num_states = fst->NumStates();
  for (Arc::StateId s = 0; s < num_states; s++) {
    if (s == fst->Start()) continue;
    for (MutableArcIterator<MutableFst<Arc> > aiter(fst, s); !aiter.Done(); aiter.Next()) {
      Arc arc = aiter.Value();
      const int32_t phone = PhoneEnteredBy(trans_model, arc.olabel);
      if (phone == 0) continue;
      if (arc.ilabel == 0) {
        arc.ilabel = first_phone + phone;
      } else {
        Arc::StateId extra = fst->AddState();
        fst->AddArc(extra, Arc(first_phone + phone, 0, Arc::Weight::One(), arc.nextstate));
        arc.nextstate = extra;
      }
      aiter.SetValue(arc);
    }
  }
  return first_phone;
}

// Builds what Invert, ArcSort on input labels and InsertPhoneSymbols would
// make of raw (transition ids in, words out), in one flat copy in the same
// state order; raw is left as it was. Returns the first phone symbol.
template <class TransitionModel>
FlatLattice BuildPhoneLattice(const TransitionModel &trans_model,
                              const ExpandedFst<DeterminizeLatticeArc> &raw, int32_t *first_phone) {
  typedef DeterminizeLatticeArc Arc;
  const Arc::StateId num_states = raw.NumStates();
  int32_t max_label = 0;
  size_t num_arcs = 0;
  for (Arc::StateId s = 0; s < num_states; s++) {
    num_arcs += raw.NumArcs(s);
    for (ArcIterator<ExpandedFst<Arc> > aiter(raw, s); !aiter.Done(); aiter.Next())
      max_label = std::max(max_label, aiter.Value().olabel);
  }
  *first_phone = max_label + 1;
  std::vector<Arc::Weight> finals;
  std::vector<FlatLattice::ArcRange> ranges;
  std::vector<Arc> arcs, extra_arcs;
  finals.reserve(num_states);
  ranges.reserve(num_states);
  arcs.reserve(num_arcs);
  for (Arc::StateId s = 0; s < num_states; s++) {
    finals.push_back(raw.Final(s));
    const size_t first = arcs.size();
    ranges.push_back(FlatLattice::ArcRange{first, raw.NumArcs(s)});
    for (ArcIterator<ExpandedFst<Arc> > aiter(raw, s); !aiter.Done(); aiter.Next()) {
      const Arc &arc = aiter.Value();
      arcs.emplace_back(arc.olabel, arc.ilabel, arc.weight, arc.nextstate);
    }
    // The same sequence and comparator as ArcSort, so the same order.
    std::sort(arcs.begin() + first, arcs.end(), ILabelCompare<Arc>());
    if (s == raw.Start()) continue;
    for (auto arc = arcs.begin() + first; arc != arcs.end(); ++arc) {
      const int32_t phone = PhoneEnteredBy(trans_model, arc->olabel);
      if (phone == 0) continue;
      if (arc->ilabel == 0) {
        arc->ilabel = *first_phone + phone;
      } else {
        extra_arcs.emplace_back(*first_phone + phone, 0, Arc::Weight::One(), arc->nextstate);
        arc->nextstate = num_states + static_cast<Arc::StateId>(extra_arcs.size()) - 1;
      }
    }
  }
  for (const Arc &arc : extra_arcs) {
    finals.push_back(Arc::Weight::Zero());
    ranges.push_back(FlatLattice::ArcRange{arcs.size(), 1});
    arcs.push_back(arc);
  }
  return FlatLattice(raw.Start(), std::move(finals), std::move(ranges), std::move(arcs));
}

// Runs the phone pass on phone_input (phone symbols from first_phone up) and
// the word pass on its result, with the phone symbols removed.
bool DeterminizePhoneThenWords(const FlatLattice &phone_input, int32_t first_phone, double beam,
                               MutableFst<DeterminizeCompactLatticeArc> *ofst,
                               const DeterminizeLatticePrunedOptions &pruned_opts,
                               bool word_determinize);

}  // namespace internal

// Pruned determinization with an optional phone-level pass first, which
// makes the word-level pass cheaper without changing its outcome. ifst
// (words on the input side, transition ids on the output side) is modified:
// the phone pass leaves it empty.
template <class TransitionModel>
bool DeterminizeLatticePhonePruned(
    const TransitionModel &trans_model, MutableFst<DeterminizeLatticeArc> *ifst, double beam,
    MutableFst<DeterminizeCompactLatticeArc> *ofst,
    DeterminizeLatticePhonePrunedOptions opts = DeterminizeLatticePhonePrunedOptions()) {
  DeterminizeLatticePrunedOptions pruned_opts = internal::PrunedOptionsOf(opts);
  if (!opts.phone_determinize && !opts.word_determinize) {
    KALDI_WARN << "Both --phone-determinize and --word-determinize are set to "
               << "false, copying lattice without determinization.";
    ConvertLattice(*ifst, ofst, false);
    return true;
  }
  if (!opts.phone_determinize) return DeterminizeLatticePruned(*ifst, beam, ofst, pruned_opts);
  // Both passes read sorted copies; the phone symbols leave on the second.
  int32_t first_phone = internal::InsertPhoneSymbols(trans_model, ifst);
  const FlatLattice phone_input = FlatLattice::TopSortedCopy(*ifst);
  ifst->DeleteStates();
  return internal::DeterminizePhoneThenWords(phone_input, first_phone, beam, ofst, pruned_opts,
                                             opts.word_determinize);
}

// What decoders use on their raw lattice (transition ids in, words out):
// inverts it, sorts it, determinizes with the phone pass and connects the
// result. Errors if the lattice cannot be topologically sorted.
template <class TransitionModel>
bool DeterminizeLatticePhonePrunedWrapper(
    const TransitionModel &trans_model, MutableFst<DeterminizeLatticeArc> *ifst, double beam,
    MutableFst<DeterminizeCompactLatticeArc> *ofst,
    DeterminizeLatticePhonePrunedOptions opts = DeterminizeLatticePhonePrunedOptions()) {
  if (ifst->Properties(kTopSorted, true) == 0 && !TopSortLattice(ifst))
    KALDI_ERR << "Topological sorting of state-level lattice failed (probably your "
                 "lexicon has empty words or your LM has epsilon cycles).";
  bool ans;
  if (opts.phone_determinize) {
    DeterminizeLatticePrunedOptions pruned_opts = internal::PrunedOptionsOf(opts);
    int32_t first_phone;
    const FlatLattice phone_input = [&] {
      const FlatLattice phones = internal::BuildPhoneLattice(trans_model, *ifst, &first_phone);
      ifst->DeleteStates();
      return FlatLattice::TopSortedCopy(phones);
    }();
    ans = internal::DeterminizePhoneThenWords(phone_input, first_phone, beam, ofst, pruned_opts,
                                              opts.word_determinize);
  } else {
    Invert(ifst);
    ArcSort(ifst, ILabelCompare<DeterminizeLatticeArc>());
    ans = DeterminizeLatticePhonePruned(trans_model, ifst, beam, ofst, opts);
  }
  Connect(ofst);
  return ans;
}

}  // namespace fst

#endif  // KALDI_LAT_DETERMINIZE_LATTICE_PRUNED_H_
