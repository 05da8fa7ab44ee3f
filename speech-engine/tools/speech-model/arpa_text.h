// The small ARPA language models over the word ids of a SpeechModelSpec from which both
// const ARPA files are built.
#ifndef SPEECH_ENGINE_TOOLS_SPEECH_MODEL_ARPA_TEXT_H_
#define SPEECH_ENGINE_TOOLS_SPEECH_MODEL_ARPA_TEXT_H_

#include <string>

#include "lm/const-arpa-lm.h"
#include "speech_model_spec.h"

namespace speech_model {

// ARPA text of the given order (2 or 3) with integer word ids: every word
// but <eps>, !SIL, #0 and the nonterminal markers has a unigram ("<s>" at
// -99); each history is followed by two words.
std::string ArpaText(const SpeechModelSpec &spec, int order);

// The const ARPA model of ArpaText(spec, order).
kaldi::ConstArpaLm BuildConstArpa(const SpeechModelSpec &spec, int order);

}  // namespace speech_model

#endif  // SPEECH_ENGINE_TOOLS_SPEECH_MODEL_ARPA_TEXT_H_
