// The hint graph compiler's steps after the hint lexicon L and grammar G,
// run one at a time in the compiler's order with each step's result kept:
// what the golden test of the compiler compares with its reference texts,
// and what write-hint-graph-reference writes as those texts.
#ifndef SPEECH_ENGINE_TOOLS_HINT_GRAPH_REFERENCE_COMPILATION_STEPS_H_
#define SPEECH_ENGINE_TOOLS_HINT_GRAPH_REFERENCE_COMPILATION_STEPS_H_

#include <fst/fstlib.h>

#include <string>
#include <vector>

#include "base/kaldi-types.h"
#include "hmm/transition-model.h"
#include "tree/context-dep.h"

namespace speech_engine {

struct CompilationStep {
  std::string name;  // the stem of the step's reference file
  fst::VectorFst<fst::StdArc> result;
};

struct CompilationSteps {
  std::vector<CompilationStep> steps;  // in the order they ran
  // The context labels of the left-biphone composition.
  std::vector<std::vector<kaldi::int32>> context_ilabels;
  // The disambiguation transition ids of the H transducer.
  std::vector<kaldi::int32> disambiguation_tids;
};

// Composes L and G, determinizes, minimizes and pushes the result, composes
// it with left-biphone context and the H transducer, then determinizes,
// removes the disambiguation transition ids and local epsilons, minimizes,
// adds self-loops (scale 0.1) and prepares the graph for the grammar FST.
// Raises the errors of the steps.
CompilationSteps RunCompilationSteps(const kaldi::TransitionModel &trans_model,
                                     const kaldi::ContextDependency &context_dependency,
                                     const fst::VectorFst<fst::StdArc> &L,
                                     const fst::VectorFst<fst::StdArc> &G,
                                     const std::vector<kaldi::int32> &disambig_phones,
                                     kaldi::int32 nonterm_phones_offset);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_TOOLS_HINT_GRAPH_REFERENCE_COMPILATION_STEPS_H_
