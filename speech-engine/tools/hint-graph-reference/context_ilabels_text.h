// The text form of the context labels of a left-biphone composition: one
// line per label, in label order, its phones separated by single spaces (the
// first label, epsilon, gives an empty line).
#ifndef SPEECH_ENGINE_TOOLS_HINT_GRAPH_REFERENCE_CONTEXT_ILABELS_TEXT_H_
#define SPEECH_ENGINE_TOOLS_HINT_GRAPH_REFERENCE_CONTEXT_ILABELS_TEXT_H_

#include <string>
#include <vector>

#include "base/kaldi-types.h"

namespace speech_engine {

std::string ContextIlabelsToText(const std::vector<std::vector<kaldi::int32>> &ilabels);

// The labels of a text in that form; a field that is not an integer ends its
// line's label.
std::vector<std::vector<kaldi::int32>> ContextIlabelsFromText(const std::string &text);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_TOOLS_HINT_GRAPH_REFERENCE_CONTEXT_ILABELS_TEXT_H_
