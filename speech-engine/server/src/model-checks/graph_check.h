// The check of the decoding graph against the labels of the other model
// files: one pass over its states and arcs at start-up, so that no stream
// ever reads outside the graph, the transition model or the word list.
#ifndef SPEECH_ENGINE_SERVER_SRC_MODEL_CHECKS_GRAPH_CHECK_H_
#define SPEECH_ENGINE_SERVER_SRC_MODEL_CHECKS_GRAPH_CHECK_H_

#include <fst/fstlib.h>

#include <optional>
#include <string>
#include <vector>

#include "base/kaldi-types.h"

namespace speech_engine {

// What the graph's labels may be.
struct GraphLabelRanges {
  // Ordinary input labels are 0 (epsilon) to this many transition ids.
  kaldi::int32 num_transition_ids = 0;
  // Output labels are 0 to num_words - 1; without a word list any
  // non-negative label.
  std::optional<kaldi::int32> num_words;
  // The grammar's nonterminal labels encode "#nonterm:hint" (offset + 4) on
  // the arcs that call the hint graph and "#nonterm_reenter" (offset + 3) on
  // the arcs that return from it, each with one of the left-context phones.
  kaldi::int32 nonterm_phones_offset = 0;
  std::vector<kaldi::int32> left_context_phones;
};

// Checks that the graph read from `path` is whole and speaks the model's
// labels: every state's arcs lie inside the file's arc table and its input
// epsilon count is right; every arc leads to a state of the graph, carries
// an output label in range and an input label that is a transition id or a
// nonterminal label; the grammar's structure holds (the states marked with
// the grammar's special final weight have only hint arcs and are the only
// ones with them, hint arcs lead to states whose arcs all return from the
// hint graph, and only hint arcs lead there); and weights are numbers that
// are not minus infinity. Throws std::runtime_error with one line naming
// `path`, the state and what is wrong.
void CheckDecodingGraph(const std::string &path, const fst::ConstFst<fst::StdArc> &graph,
                        const GraphLabelRanges &labels);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_MODEL_CHECKS_GRAPH_CHECK_H_
