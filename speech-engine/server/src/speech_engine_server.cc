// The speech engine: loads the model directory named by SPEECH_ENGINE_MODELS
// and serves "/api/status" and the recognition stream "/stream/" on port
// 17202 until SIGINT or SIGTERM.

#include <fst/fstlib.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compile_graph.h"
#include "decoder/lattice-faster-decoder.h"
#include "hmm/transition-model.h"
#include "http_server/app.h"
#include "http_server/status.h"
#include "io.h"
#include "lm/const-arpa-lm.h"
#include "matrix/kaldi-matrix.h"
#include "nnet3/am-nnet-simple.h"
#include "nnet3/decodable-simple-looped.h"
#include "nnet3/nnet-utils.h"
#include "online2/online-nnet2-feature-pipeline.h"
#include "phoneme_converter.h"
#include "recognizer.h"
#include "rescorer.h"
#include "server_concurrency.h"
#include "speech_engine_stream.h"
#include "tree/context-dep.h"
#include "util/stl-utils.h"

namespace {

// Lets OpenFst read files whose header names the "const" type.
fst::FstRegisterer<fst::ConstFst<fst::StdArc>> const_fst_registerer;

constexpr std::uint16_t kPort = 17202;
// The cost of each hint word, charged by the hint grammar and both rescorers.
constexpr float kHintCost = 6.9F;
const char kModelsVariable[] = "SPEECH_ENGINE_MODELS";

// Reads a library object from a model file with the mode its header gives.
template <class Object>
void ReadModelFile(const std::string &path, Object *object) {
  // KaldiFileStream sets the flag from the header, and Read must get that same flag to parse the
  // rest of the stream.
  bool binary = false;
  std::unique_ptr<std::istream> stream = speech_engine::KaldiFileStream(path, &binary);
  object->Read(*stream, binary);
}

// Everything loaded at start-up; alive until the server has stopped.
struct LoadedModels {
  kaldi::int32 nonterm_phones_offset = 0;
  kaldi::OnlineNnet2FeaturePipelineInfo feature_info;
  kaldi::TransitionModel transition_model;
  kaldi::nnet3::NnetSimpleLoopedComputationOptions looped_options;
  kaldi::nnet3::AmNnetSimple acoustic_model;
  // Built over looped_options and acoustic_model, which are declared earlier and so are destroyed
  // later.
  std::unique_ptr<kaldi::nnet3::DecodableNnetSimpleLoopedInfo> looped_info;
  kaldi::LatticeFasterDecoderConfig decoder_options;
  std::shared_ptr<const fst::ConstFst<fst::StdArc>> decoding_graph;
  std::unique_ptr<fst::SymbolTable> word_list;
  std::set<std::string> vocabulary;
  kaldi::int32 first_hint_word_id = 0;
  // -1 is also what the symbol table's Find returns for a missing symbol, so it means "no hint
  // label" before and after loading.
  kaldi::int32 hint_label = -1;
  kaldi::ConstArpaLm decoding_lm;
  kaldi::ConstArpaLm final_lm;
  std::unique_ptr<speech_engine::Rescorer> decoding_lm_rescorer;
  std::unique_ptr<speech_engine::Rescorer> final_lm_rescorer;
  // Holds plain pointers to sibling fields, so a filled LoadedModels must stay at its address: a
  // copy or move would leave them pointing at the old object.
  speech_engine::RecognizerConfig recognizer_config;
  std::unique_ptr<speech_engine::PhonemeConverter> phoneme_converter;
  kaldi::ContextDependency context_tree;
  // Sorted, free of duplicates and not empty once LoadModels has succeeded.
  std::vector<kaldi::int32> disambiguation_ids;
  std::unique_ptr<speech_engine::HintGraphCreator> hint_graph_creator;
};

// Loads the model files in their fixed order. Returns false, after writing
// the message, when the word list cannot be parsed; any other failure
// throws.
bool LoadModels(const std::string &root, LoadedModels *models) {
  models->nonterm_phones_offset =
      speech_engine::ReadIntegerFile(root + "/export/nonterm_phones_offset.int");
  models->looped_options.extra_left_context_initial = 0;
  models->looped_options.frame_subsampling_factor = 3;
  // A multiple of the subsampling factor: 24 input frames at factor 3 give 8 output frames.
  models->looped_options.frames_per_chunk = 24;
  models->looped_options.acoustic_scale = 1.0;
  models->looped_options.debug_computation = false;
  // The beam sets the search width, max_active caps the active states when it lets too many
  // through, and min_active widens it when too few survive. lattice_beam decides how many
  // alternatives stay in the lattice for rescoring.
  models->decoder_options.beam = 15.0;
  models->decoder_options.max_active = 7000;
  models->decoder_options.min_active = 200;
  models->decoder_options.lattice_beam = 8.0;

  // Feature pipeline: library defaults (MFCC), then the i-vector settings,
  // the i-vector models, and the MFCC settings.
  kaldi::OnlineNnet2FeaturePipelineInfo &features = models->feature_info;
  features.use_ivectors = true;
  kaldi::OnlineIvectorExtractionInfo &ivectors = features.ivector_extractor_info;
  ivectors.online_cmvn_iextractor = false;
  // Three frames on each side plus the current one make 7 spliced frames. With 40 coefficients
  // each that is 280 values, the input size final.mat has to accept; changing the context or
  // num_ceps needs a matching matrix.
  ivectors.splice_opts.left_context = 3;
  ivectors.splice_opts.right_context = 3;
  ivectors.ivector_period = 10;
  // At most 5 Gaussians are kept for a frame, and posteriors below min_post are dropped from
  // those.
  ivectors.num_gselect = 5;
  ivectors.min_post = 0.025;
  // Each frame counts for a tenth, so the max_count of 100 is reached after about 1000 frames of
  // speech.
  ivectors.posterior_scale = 0.1;
  ivectors.max_count = 100.0;
  ivectors.num_cg_iters = 15;
  ivectors.use_most_recent_ivector = true;
  ivectors.greedy_ivector_extractor = false;
  ivectors.max_remembered_frames = 1000.0;
  ReadModelFile(root + "/export/ivector_extractor/final.mat", &ivectors.lda_mat);
  ReadModelFile(root + "/export/ivector_extractor/global_cmvn.stats", &ivectors.global_cmvn_stats);
  ReadModelFile(root + "/export/ivector_extractor/final.dubm", &ivectors.diag_ubm);
  ReadModelFile(root + "/export/ivector_extractor/final.ie", &ivectors.extractor);
  features.mfcc_opts.mel_opts.num_bins = 40;
  features.mfcc_opts.mel_opts.low_freq = 20.0;
  // A value of zero or below is an offset from the Nyquist frequency: at 16 kHz audio, 8000 - 400
  // gives an upper edge of 7600 Hz.
  features.mfcc_opts.mel_opts.high_freq = -400.0;
  // Equal to num_bins, so no coefficient is cut off. It cannot be larger than num_bins, so lower
  // both together.
  features.mfcc_opts.num_ceps = 40;
  features.mfcc_opts.use_energy = false;

  {
    bool binary = false;
    std::unique_ptr<std::istream> stream =
        speech_engine::KaldiFileStream(root + "/export/final.mdl", &binary);
    // Both objects sit one after the other in final.mdl, so they must be read from the same stream
    // in this order.
    models->transition_model.Read(*stream, binary);
    models->acoustic_model.Read(*stream, binary);
    kaldi::nnet3::Nnet &nnet = models->acoustic_model.GetNnet();
    // Test mode makes batch normalization use its stored statistics and turns dropout's randomness
    // off, so the output no longer depends on the batch or on chance.
    kaldi::nnet3::SetBatchnormTestMode(true, &nnet);
    kaldi::nnet3::SetDropoutTestMode(true, &nnet);
    kaldi::nnet3::CollapseModelConfig collapse;
    collapse.collapse_dropout = false;
    collapse.collapse_batchnorm = false;
    collapse.collapse_affine = true;
    collapse.collapse_scale = true;
    // Merges components of the network in place, so it has to run before the looped computation is
    // built from that network.
    kaldi::nnet3::CollapseModel(collapse, &nnet);
  }
  // The computation is compiled here, so the chunk settings and the network must be final by this
  // line.
  models->looped_info.reset(new kaldi::nnet3::DecodableNnetSimpleLoopedInfo(
      models->looped_options, &models->acoustic_model));

  models->decoding_graph = speech_engine::ReadConstFstFile(root + "/export/graph/HCLG.fst");

  {
    bool binary = false;
    std::unique_ptr<std::istream> stream =
        speech_engine::KaldiFileStream(root + "/export/graph/words.txt", &binary);
    // The false option refuses negative ids. ReadText reports a parse failure by returning null
    // instead of throwing.
    models->word_list.reset(
        fst::SymbolTable::ReadText(*stream, "words.txt", fst::SymbolTableTextOptions(false)));
    if (models->word_list == nullptr) {
      std::fprintf(stderr, "Could not read symbol table from file\n");
      return false;
    }
  }
  const fst::SymbolTable &words = *models->word_list;
  // GetNthKey turns a position into the symbol's id, so the loop does not assume that position and
  // id are equal.
  for (size_t n = 0; n < words.NumSymbols(); n++)
    models->vocabulary.insert(words.Find(words.GetNthKey(n)));
  // Ids 0 to 54 make 55 symbols, so hint words start at 55. This relies on the list's ids running
  // from 0 without gaps; otherwise a hint id could fall on a listed word.
  models->first_hint_word_id = static_cast<kaldi::int32>(words.NumSymbols());
  models->hint_label = static_cast<kaldi::int32>(words.Find("#nonterm:hint"));

  ReadModelFile(root + "/export/lang/const_arpa", &models->decoding_lm);
  ReadModelFile(root + "/export/lang/final_const_arpa", &models->final_lm);
  // Takes the first hint id and the hint label by now, so the word list has to be read before this
  // point.
  models->decoding_lm_rescorer = std::make_unique<speech_engine::Rescorer>(
      models->decoding_lm, models->first_hint_word_id, models->hint_label, kHintCost);
  models->final_lm_rescorer = std::make_unique<speech_engine::Rescorer>(
      models->final_lm, models->first_hint_word_id, models->hint_label, kHintCost);
  speech_engine::RecognizerConfig &recognizer = models->recognizer_config;
  recognizer.feature_info = &models->feature_info;
  recognizer.trans_model = &models->transition_model;
  // Taken only after looped_info was created above; any earlier and this would be null.
  recognizer.decodable_info = models->looped_info.get();
  recognizer.decoder_opts = &models->decoder_options;
  recognizer.hclg = models->decoding_graph;
  recognizer.nonterm_phones_offset = models->nonterm_phones_offset;
  recognizer.min_pending_samples = 8000;

  models->phoneme_converter =
      std::make_unique<speech_engine::PhonemeConverter>(root + "/g2p/model.fst");

  ReadModelFile(root + "/export/tree", &models->context_tree);
  const std::string disambig_path = root + "/export/graph/phones/disambig.int";
  speech_engine::ReadIntegerVectorFile(disambig_path, &models->disambiguation_ids);
  // Sorting puts equal ids side by side so that repeats can be dropped: 5 3 3 becomes 3 5.
  kaldi::SortAndUniq(&models->disambiguation_ids);
  // Hint graphs need a disambiguation symbol for their lexicon.
  if (models->disambiguation_ids.empty())
    KALDI_ERR << "Inconsistent model directory: " << disambig_path
              << " lists no disambiguation phone ids";
  // Comes last because it draws on the converter, transition model, tree, disambiguation ids and
  // first hint id loaded above.
  models->hint_graph_creator = std::make_unique<speech_engine::HintGraphCreator>(
      *models->phoneme_converter, models->transition_model, models->context_tree,
      models->disambiguation_ids, models->first_hint_word_id, kHintCost,
      models->nonterm_phones_offset, root + "/export/lang/lexicon.txt",
      root + "/export/lang/phones.txt", root + "/export/lang/phones/left_context_phones.int");
  return true;
}

// Serves until SIGINT or SIGTERM; every live stream is dropped before the
// return.
void RunServer(const LoadedModels &models) {
  // The mutex and the list are declared before the app, so they are destroyed after it and its
  // handlers, which refer to them.
  std::mutex stream_list_mutex;
  StreamList stream_list;
  // Filled by position, so the order must follow the fields of StreamResources. The pointers are
  // borrowed from `models`, which main keeps alive past this call.
  const StreamResources resources{&models.recognizer_config,      models.decoding_lm_rescorer.get(),
                                  models.final_lm_rescorer.get(), models.hint_graph_creator.get(),
                                  models.word_list.get(),         &models.vocabulary,
                                  models.first_hint_word_id,      models.nonterm_phones_offset};
  http_server::App app;
  app.Route("/api/status", http_server::HandleStatus);
  http_server::WebSocketCallbacks stream;
  // The handlers capture this function's locals by reference, which holds because Run blocks here
  // until the server stops.
  stream.on_open = [&](http_server::WebSocketConnection &connection) {
    HandleStreamOpen(stream_list_mutex, stream_list, resources, connection);
  };
  stream.on_close = [&](http_server::WebSocketConnection &connection, const std::string &) {
    HandleStreamClose(stream_list_mutex, stream_list, connection);
  };
  // The binary flag is ignored, so text and binary messages take the same route.
  stream.on_message = [&](http_server::WebSocketConnection &connection, const std::string &payload,
                          bool /*is_binary*/) {
    HandleStreamMessage(stream_list_mutex, stream_list, connection, payload);
  };
  app.WebSocket("/stream/", std::move(stream));
  // Settings have to be in place before Run. hardware_concurrency may return 0 when the count is
  // unknown, so ServerConcurrency has to accept 0.
  app.SetLogLevel(http_server::LogLevel::kError)
      .SetPort(kPort)
      .SetServerName("")
      .SetConcurrency(speech_engine::ServerConcurrency(std::thread::hardware_concurrency()));
  app.Run();
}

}  // namespace

int main() {
  const char *root = std::getenv(kModelsVariable);
  if (root == nullptr) {
    std::fprintf(stderr, "speech-engine: the environment variable %s is not set\n",
                 kModelsVariable);
    return 1;
  }
  // Also catches the errors raised by KALDI_ERR, which are standard exceptions.
  try {
    LoadedModels models;
    // Exit code 2 marks a word list that cannot be parsed; an unset variable or an exception gives
    // 1.
    if (!LoadModels(root, &models)) return 2;
    RunServer(models);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "speech-engine exception: %s\n", e.what());
    return 1;
  }
  return 0;
}
