// A speech model directory loaded in-process the way the engine's start-up
// loads it (library defaults, dither included), with the objects a stream
// uses: the recognizer configuration, both rescorers, the word list and the
// hint graph creator. Used by the demo model's tests and benchmark.
#ifndef SPEECH_ENGINE_TESTS_DEMO_MODEL_LOADED_DEMO_MODEL_H_
#define SPEECH_ENGINE_TESTS_DEMO_MODEL_LOADED_DEMO_MODEL_H_

#include <fst/fstlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alternatives.h"
#include "compile_graph.h"
#include "lm/const-arpa-lm.h"
#include "nnet3/am-nnet-simple.h"
#include "phoneme_converter.h"
#include "recognizer.h"
#include "rescorer.h"
#include "speech-engine.pb.h"
#include "tree/context-dep.h"

namespace demo_model {

class LoadedDemoModel {
 public:
  // Loads the model directory under root; library errors propagate.
  explicit LoadedDemoModel(const std::string &root);
  LoadedDemoModel(const LoadedDemoModel &) = delete;
  LoadedDemoModel &operator=(const LoadedDemoModel &) = delete;

  const speech_engine::RecognizerConfig &config() const { return config_; }
  const fst::SymbolTable &words() const { return *words_; }

  // The hint list of a recognizer for the hint words (already filtered and
  // sorted as a stream does): the hint nonterminal and the words' graph.
  speech_engine::Recognizer::HintFsts HintFsts(const std::vector<std::string> &hint_words) const;

  // The reply a stream sends for a lattice.
  speech_engine::AlternativesResponse Alternatives(const std::vector<std::string> &hint_words,
                                                   std::optional<kaldi::Lattice> lattice) const;

 private:
  kaldi::int32 nonterm_phones_offset_ = 0;
  kaldi::OnlineNnet2FeaturePipelineInfo feature_info_;
  kaldi::TransitionModel trans_model_;
  kaldi::nnet3::AmNnetSimple am_nnet_;
  std::unique_ptr<kaldi::nnet3::DecodableNnetSimpleLoopedInfo> looped_info_;
  kaldi::LatticeFasterDecoderConfig decoder_opts_;
  speech_engine::RecognizerConfig config_;
  std::unique_ptr<fst::SymbolTable> words_;
  kaldi::int32 first_hint_word_id_ = 0;
  kaldi::ConstArpaLm decoding_lm_, final_lm_;
  std::unique_ptr<speech_engine::Rescorer> decoding_lm_rescorer_, final_lm_rescorer_;
  std::unique_ptr<speech_engine::PhonemeConverter> converter_;
  kaldi::ContextDependency tree_;
  std::unique_ptr<speech_engine::HintGraphCreator> hint_graph_creator_;
};

}  // namespace demo_model

#endif  // SPEECH_ENGINE_TESTS_DEMO_MODEL_LOADED_DEMO_MODEL_H_
