// The demo model's decoding graph: a lexicon FST over the vocabulary with
// optional silence between words and the arcs of the hint nonterminal, a
// one-state grammar with the decoding language model's costs in which
// "#nonterm:hint" is read like a word but not written (the hint word that
// its sub-graph writes takes its place), compiled with the hint graph
// compiler's steps into a graph prepared for the grammar FST.
#ifndef SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_GRAPH_H_
#define SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_GRAPH_H_

#include <fst/fstlib.h>

#include <memory>
#include <vector>

#include "hmm/transition-model.h"
#include "speech_model_spec.h"
#include "tree/context-dep.h"

namespace demo_model {

// Ids of "#0", "#1", ... in the demo model's phone list.
std::vector<kaldi::int32> DisambiguationPhoneIds(const speech_model::SpeechModelSpec &spec);

// Phones in, words out, sorted by output label.
fst::StdVectorFst BuildLexiconFst(const speech_model::SpeechModelSpec &spec);

// Words in, words out (none for "#nonterm:hint"), sorted by input label.
fst::StdVectorFst BuildGrammarFst(const speech_model::SpeechModelSpec &spec);

std::shared_ptr<const fst::ConstFst<fst::StdArc>> BuildDecodingGraph(
    const speech_model::SpeechModelSpec &spec, const kaldi::TransitionModel &trans_model,
    const kaldi::ContextDependency &tree);

}  // namespace demo_model

#endif  // SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_GRAPH_H_
