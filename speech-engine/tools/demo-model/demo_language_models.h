// The demo model's language models over integer word ids. The decoding model
// gives every word of the vocabulary (and the hint nonterminal and the end of
// the sentence) the same probability after any word, so that its grammar FST
// is one state; the final model prefers a few command pairs ("open file",
// "go up", ...). Both list every bigram they score, so neither backs off.
#ifndef SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_LANGUAGE_MODELS_H_
#define SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_LANGUAGE_MODELS_H_

#include <string>
#include <vector>

#include "base/kaldi-types.h"
#include "lm/const-arpa-lm.h"
#include "speech_model_spec.h"

namespace demo_model {

// The words that can follow any history: the vocabulary, "#nonterm:hint"
// and "</s>".
std::vector<kaldi::int32> SuccessorWords(const speech_model::SpeechModelSpec &spec);

// The decoding model's cost (natural log) of each successor word.
float DecodingWordCost(const speech_model::SpeechModelSpec &spec);

std::string DecodingArpaText(const speech_model::SpeechModelSpec &spec);
std::string FinalArpaText(const speech_model::SpeechModelSpec &spec);

// The const ARPA model of an ARPA text over the demo model's word ids.
kaldi::ConstArpaLm BuildDemoConstArpa(const speech_model::SpeechModelSpec &spec,
                                      const std::string &arpa_text);

}  // namespace demo_model

#endif  // SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_LANGUAGE_MODELS_H_
