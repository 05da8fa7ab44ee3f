/*
 * Builds a decoding graph from a lexicon and a grammar one FST operation at a time, recording the
 * graph after each. A working FST is edited in place within each stage: lg first, then clg, then
 * hclg. Two side outputs tie the stages together: context composition yields the labels that the H
 * transducer is built from, and that transducer yields the ids removed later.
 */
#include "compilation_steps.h"

#include <memory>

#include "fstext/context-fst.h"
#include "fstext/determinize-star.h"
#include "fstext/fstext-utils.h"
#include "fstext/grammar-fst-prepare.h"
#include "fstext/push-special.h"
#include "fstext/remove-eps-local.h"
#include "fstext/table-matcher.h"
#include "hmm/hmm-utils.h"

namespace speech_engine {

using fst::StdArc;
using fst::VectorFst;

CompilationSteps RunCompilationSteps(const kaldi::TransitionModel &trans_model,
                                     const kaldi::ContextDependency &context_dependency,
                                     const VectorFst<StdArc> &L, const VectorFst<StdArc> &G,
                                     const std::vector<kaldi::int32> &disambig_phones,
                                     kaldi::int32 nonterm_phones_offset) {
  CompilationSteps run;
  // Stores a copy, so later in-place edits of the same FST leave the recorded step as it was.
  auto keep = [&run](const char *name, const VectorFst<StdArc> &result) {
    run.steps.push_back(CompilationStep{name, result});
  };
  const float delta = fst::kDelta;

  VectorFst<StdArc> lg;
  fst::TableCompose(L, G, &lg);
  keep("lg_composed", lg);
  fst::DeterminizeStarInLog(&lg, delta);
  keep("lg_determinized", lg);
  fst::MinimizeEncoded(&lg, delta);
  keep("lg_minimized", lg);
  fst::PushSpecial(&lg, delta);
  keep("lg_pushed", lg);

  VectorFst<StdArc> clg;
  // Fills context_ilabels, which the input labels of clg index; GetHTransducer must get this same
  // table for its outputs to match them.
  fst::ComposeContextLeftBiphone(nonterm_phones_offset, disambig_phones, lg, &clg,
                                 &run.context_ilabels);
  keep("clg_composed", clg);

  kaldi::HTransducerConfig config;
  config.nonterm_phones_offset = nonterm_phones_offset;
  std::unique_ptr<VectorFst<StdArc>> h(kaldi::GetHTransducer(
      run.context_ilabels, context_dependency, trans_model, config, &run.disambiguation_tids));
  VectorFst<StdArc> hclg;
  fst::TableCompose(*h, clg, &hclg);
  keep("hclg_composed", hclg);
  fst::DeterminizeStarInLog(&hclg, delta);
  keep("hclg_determinized", hclg);
  // The disambiguation ids help hclg determinize, so they turn into epsilons only after that step;
  // RemoveEpsLocal then has those epsilons to work on too.
  fst::RemoveSomeInputSymbols(run.disambiguation_tids, &hclg);
  keep("hclg_disambiguation_removed", hclg);
  fst::RemoveEpsLocal(&hclg);
  keep("hclg_local_epsilons_removed", hclg);
  fst::MinimizeEncoded(&hclg, delta);
  keep("hclg_minimized", hclg);
  // The disambiguation list is empty because those ids are already gone from the graph.
  kaldi::AddSelfLoops(trans_model, {}, 0.1, true, true, &hclg);
  keep("hclg_self_loops", hclg);
  fst::PrepareForGrammarFst(nonterm_phones_offset, &hclg);
  keep("hclg_prepared", hclg);
  return run;
}

}  // namespace speech_engine
