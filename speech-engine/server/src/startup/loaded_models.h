// The speech engine's models, loaded from a model directory in the fixed
// order of start-up, with the objects built from them that every stream
// shares: the recognizer configuration, both rescorers, the word list and
// the hint graph creator.
#ifndef SPEECH_ENGINE_SERVER_SRC_STARTUP_LOADED_MODELS_H_
#define SPEECH_ENGINE_SERVER_SRC_STARTUP_LOADED_MODELS_H_

#include <fst/fstlib.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compile_graph.h"
#include "decoder-ext/decoder/lattice-faster-decoder.h"
#include "decoder-ext/online2/online-nnet2-feature-pipeline.h"
#include "hmm/transition-model.h"
#include "lm/const-arpa-lm.h"
#include "nnet3/am-nnet-simple.h"
#include "nnet3/decodable-simple-looped.h"
#include "phoneme_converter.h"
#include "recognizer.h"
#include "rescorer.h"
#include "tree/context-dep.h"

namespace speech_engine {

// The cost of each hint word, charged by the hint grammar and both rescorers.
constexpr float kHintCost = 6.9F;

// Everything loaded at start-up; alive until the server has stopped.
struct LoadedModels {
  kaldi::int32 nonterm_phones_offset = 0;
  kaldi::OnlineNnet2FeaturePipelineInfo feature_info;
  kaldi::TransitionModel transition_model;
  kaldi::nnet3::NnetSimpleLoopedComputationOptions looped_options;
  kaldi::nnet3::AmNnetSimple acoustic_model;
  std::unique_ptr<kaldi::nnet3::DecodableNnetSimpleLoopedInfo> looped_info;
  kaldi::LatticeFasterDecoderConfig decoder_options;
  std::shared_ptr<const fst::ConstFst<fst::StdArc>> decoding_graph;
  std::unique_ptr<fst::SymbolTable> word_list;
  std::set<std::string> vocabulary;
  kaldi::int32 first_hint_word_id = 0;
  kaldi::int32 hint_label = -1;
  kaldi::ConstArpaLm decoding_lm;
  kaldi::ConstArpaLm final_lm;
  std::unique_ptr<Rescorer> decoding_lm_rescorer;
  std::unique_ptr<Rescorer> final_lm_rescorer;
  RecognizerConfig recognizer_config;
  std::unique_ptr<PhonemeConverter> phoneme_converter;
  kaldi::ContextDependency context_tree;
  std::vector<kaldi::int32> disambiguation_ids;
  std::unique_ptr<HintGraphCreator> hint_graph_creator;
};

// Loads the model files under root in their fixed order, then checks that
// they fit together where serving relies on it. Returns false, after
// writing the message, when the word list cannot be parsed; a missing word
// list is read as empty after a warning line. Any other failure throws
// std::runtime_error whose message is one line naming the file or files
// and the cause. The MFCC settings keep the library defaults, dither
// included.
bool LoadModels(const std::string &root, LoadedModels *models);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_STARTUP_LOADED_MODELS_H_
