// A speech model directory loaded in-process the way the engine's start-up
// loads it (library defaults, dither included), with the objects a stream
// uses: the recognizer configuration, both rescorers, the word list and the
// hint graph creator. Used by the demo model's tests and benchmark.
#ifndef SPEECH_ENGINE_TOOLS_DEMO_MODEL_LOADED_DEMO_MODEL_H_
#define SPEECH_ENGINE_TOOLS_DEMO_MODEL_LOADED_DEMO_MODEL_H_

#include <fst/fstlib.h>

#include <optional>
#include <string>
#include <vector>

#include "alternatives.h"
#include "loaded_models.h"
#include "recognizer.h"
#include "speech-engine.pb.h"

namespace demo_model {

class LoadedDemoModel {
 public:
  // Loads the model directory under root; library errors propagate.
  explicit LoadedDemoModel(const std::string &root);
  LoadedDemoModel(const LoadedDemoModel &) = delete;
  LoadedDemoModel &operator=(const LoadedDemoModel &) = delete;

  const speech_engine::RecognizerConfig &config() const { return models_.recognizer_config; }
  const fst::SymbolTable &words() const { return *models_.word_list; }

  // The hint list of a recognizer for the hint words (already filtered and
  // sorted as a stream does): the hint nonterminal and the words' graph.
  speech_engine::Recognizer::HintFsts HintFsts(const std::vector<std::string> &hint_words) const;

  // The reply a stream sends for a lattice.
  speech_engine::AlternativesResponse Alternatives(const std::vector<std::string> &hint_words,
                                                   std::optional<kaldi::Lattice> lattice) const;

 private:
  speech_engine::LoadedModels models_;
};

}  // namespace demo_model

#endif  // SPEECH_ENGINE_TOOLS_DEMO_MODEL_LOADED_DEMO_MODEL_H_
