// Left-biphone phone context for grammar graphs: the context FST C, built on
// demand in its inverted form (phones in, context labels out), and its
// composition with LG.
#ifndef KALDI_FSTEXT_CONTEXT_FST_H_
#define KALDI_FSTEXT_CONTEXT_FST_H_

#include <fst/fstlib.h>

#include <map>
#include <unordered_set>
#include <vector>

#include "base/kaldi-types.h"

namespace fst {

// Maps a phone sequence with grammar symbols to context labels. A context
// label is an index into ILabelInfo(): [left, central] for a phone in
// context (left 0 at the start or after #nonterm_bos), [-d] for a
// disambiguation symbol d, and [-(nonterminal symbol), left-context phone]
// for #nonterm_begin, #nonterm_end, #nonterm_reenter and user nonterminals
// (the left-context phone is the nonterminal offset when there is none).
// States are named by the phone (or grammar symbol) last read; 0 is the
// start. Deterministic; state ids equal those names.
class InverseLeftBiphoneContextFst {
 public:
  typedef StdArc Arc;
  typedef Arc::StateId StateId;
  typedef Arc::Label Label;
  typedef Arc::Weight Weight;

  // `phones` and `disambig_syms` are sorted. Raises an error when phones,
  // disambiguation symbols and the offset overlap, are not positive, or
  // when a phone or disambiguation symbol takes one of the offset + 1 ...
  // offset + 3 grammar symbols.
  InverseLeftBiphoneContextFst(kaldi::int32 nonterm_phones_offset,
                               const std::vector<kaldi::int32> &phones,
                               const std::vector<kaldi::int32> &disambig_syms);

  StateId Start() { return 0; }
  Weight Final(StateId s);
  // The arc reading `ilabel` (not 0) from s; false if there is none. The
  // arc's output label 0 stands for epsilon.
  bool GetArc(StateId s, Label ilabel, Arc *arc);

  // Entry i describes context label i; entry 0 is empty (epsilon).
  const std::vector<std::vector<kaldi::int32>> &ILabelInfo() const { return ilabel_info_; }
  // Moves ILabelInfo() out; the FST is unusable afterwards.
  void SwapIlabelInfo(std::vector<std::vector<kaldi::int32>> *vec) { vec->swap(ilabel_info_); }

 private:
  Label FindLabel(const std::vector<kaldi::int32> &label_info);
  bool IsPhone(kaldi::int32 symbol) const { return phones_.count(symbol) != 0; }
  bool IsDisambig(kaldi::int32 symbol) const { return disambig_syms_.count(symbol) != 0; }

  kaldi::int32 nonterm_phones_offset_;
  std::unordered_set<kaldi::int32> phones_;
  std::unordered_set<kaldi::int32> disambig_syms_;
  std::vector<std::vector<kaldi::int32>> ilabel_info_;
  std::map<std::vector<kaldi::int32>, Label> ilabel_map_;
};

// *ofst = C o ifst, with C the left-biphone context FST over the phones that
// occur on ifst's input side (those below the offset that are not
// disambiguation symbols). Disambiguation symbols pass through as [-d];
// paths that put a disambiguation symbol straight after #nonterm_begin or a
// user nonterminal are dropped. The result is accessible but not trimmed.
// *ilabels receives the meaning of each input label of *ofst.
void ComposeContextLeftBiphone(kaldi::int32 nonterm_phones_offset,
                               const std::vector<kaldi::int32> &disambig_syms,
                               const VectorFst<StdArc> &ifst, VectorFst<StdArc> *ofst,
                               std::vector<std::vector<kaldi::int32>> *ilabels);

}  // namespace fst

#endif  // KALDI_FSTEXT_CONTEXT_FST_H_
