// Graph building from the HMMs: the H transducer that maps transition ids
// to context-dependent phones, and the self-loops added after
// determinization.
#ifndef KALDI_HMM_HMM_UTILS_H_
#define KALDI_HMM_HMM_UTILS_H_

#include <fst/fstlib.h>

#include <vector>

#include "base/kaldi-common.h"
#include "hmm/transition-model.h"
#include "tree/context-dep.h"

namespace kaldi {

struct HTransducerConfig {
  // Scale on the transition log-probabilities (self-loops excluded).
  BaseFloat transition_scale;
  // Phone id of #nonterm_bos for grammar graphs; -1 for ordinary graphs.
  int32 nonterm_phones_offset;
  HTransducerConfig() : transition_scale(1.0), nonterm_phones_offset(-1) {}
};

// The H transducer for the context labels described by `ilabel_info` (as
// written by the context FST): transition ids without self-loops in, context
// labels out. Disambiguation labels [-d] become new transition-id-like
// symbols from NumTransitionIds() + 1 on, listed in *disambig_syms_left;
// grammar labels become the encoded nonterminal labels of grammar graphs.
// Raises an error for an entry it cannot interpret. The caller owns the
// result.
fst::VectorFst<fst::StdArc> *GetHTransducer(const std::vector<std::vector<int32>> &ilabel_info,
                                            const ContextDependencyInterface &ctx_dep,
                                            const TransitionModel &trans_model,
                                            const HTransducerConfig &config,
                                            std::vector<int32> *disambig_syms_left);

// Adds the HMM self-loops, scaled by `self_loop_scale`, to a graph whose
// input labels are transition ids without self-loops; the probability of
// leaving each HMM state is charged to the arcs out of it. `reorder` must be
// true: each self-loop follows the forward transition into its state, with
// states split so that every state is entered by one transition state.
// `disambig_syms` lists the other labels above NumTransitionIds() that may
// occur (below the grammar labels). Raises "AddSelfLoops: graph already has
// self-loops." when check_no_self_loops finds one.
void AddSelfLoops(const TransitionModel &trans_model, const std::vector<int32> &disambig_syms,
                  BaseFloat self_loop_scale, bool reorder, bool check_no_self_loops,
                  fst::MutableFst<fst::StdArc> *fst);

}  // namespace kaldi

#endif  // KALDI_HMM_HMM_UTILS_H_
