#include "loaded_models.h"

#include <istream>

#include "error_line.h"
#include "io.h"
#include "nnet3/nnet-utils.h"
#include "util/stl-utils.h"

namespace speech_engine {

namespace {

// Reads a library object from a model file with the mode its header gives.
template <class Object>
void ReadModelFile(const std::string &path, Object *object) {
  bool binary = false;
  std::unique_ptr<std::istream> stream = KaldiFileStream(path, &binary);
  object->Read(*stream, binary);
}

// The fixed settings of the looped network computation and of the search.
void SetDecodingOptions(LoadedModels *models) {
  models->looped_options.extra_left_context_initial = 0;
  models->looped_options.frame_subsampling_factor = 3;
  models->looped_options.frames_per_chunk = 24;
  models->looped_options.acoustic_scale = 1.0;
  models->looped_options.debug_computation = false;
  models->decoder_options.beam = 15.0;
  models->decoder_options.max_active = 7000;
  models->decoder_options.min_active = 200;
  models->decoder_options.lattice_beam = 8.0;
}

// Feature pipeline: library defaults (MFCC), then the i-vector settings, the
// four i-vector models, and the MFCC settings.
void LoadFeaturePipeline(const std::string &root, kaldi::OnlineNnet2FeaturePipelineInfo *features) {
  features->use_ivectors = true;
  kaldi::OnlineIvectorExtractionInfo &ivectors = features->ivector_extractor_info;
  ivectors.online_cmvn_iextractor = false;
  ivectors.splice_opts.left_context = 3;
  ivectors.splice_opts.right_context = 3;
  ivectors.ivector_period = 10;
  ivectors.num_gselect = 5;
  ivectors.min_post = 0.025;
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
  features->mfcc_opts.mel_opts.num_bins = 40;
  features->mfcc_opts.mel_opts.low_freq = 20.0;
  features->mfcc_opts.mel_opts.high_freq = -400.0;
  features->mfcc_opts.num_ceps = 40;
  features->mfcc_opts.use_energy = false;
}

// The transition model and the network of final.mdl, the network readied
// for looped decoding with the looped options.
void LoadAcousticModel(const std::string &root, LoadedModels *models) {
  {
    // The file's bytes are freed before the looped computation is compiled.
    bool binary = false;
    std::unique_ptr<std::istream> stream = KaldiFileStream(root + "/export/final.mdl", &binary);
    models->transition_model.Read(*stream, binary);
    models->acoustic_model.Read(*stream, binary);
    kaldi::nnet3::PrepareForLoopedDecoding(&models->acoustic_model.GetNnet());
  }
  models->looped_info.reset(new kaldi::nnet3::DecodableNnetSimpleLoopedInfo(
      models->looped_options, &models->acoustic_model));
}

// The word list and what is derived from it: the vocabulary, the first hint
// word id (one past the list) and the label of #nonterm:hint. False, after
// writing the message, when the list cannot be parsed.
bool LoadWordList(const std::string &root, LoadedModels *models) {
  bool binary = false;
  std::unique_ptr<std::istream> stream = KaldiFileStream(root + "/export/graph/words.txt", &binary);
  models->word_list.reset(
      fst::SymbolTable::ReadText(*stream, "words.txt", fst::SymbolTableTextOptions(false)));
  if (models->word_list == nullptr) {
    WriteErrorLine("Could not read symbol table from file");
    return false;
  }
  const fst::SymbolTable &words = *models->word_list;
  for (size_t n = 0; n < words.NumSymbols(); n++)
    models->vocabulary.insert(words.Find(words.GetNthKey(n)));
  models->first_hint_word_id = static_cast<kaldi::int32>(words.NumSymbols());
  models->hint_label = static_cast<kaldi::int32>(words.Find("#nonterm:hint"));
  return true;
}

// Both language models and a rescorer over each.
void LoadLanguageModels(const std::string &root, LoadedModels *models) {
  ReadModelFile(root + "/export/lang/const_arpa", &models->decoding_lm);
  ReadModelFile(root + "/export/lang/final_const_arpa", &models->final_lm);
  models->decoding_lm_rescorer = std::make_unique<Rescorer>(
      models->decoding_lm, models->first_hint_word_id, models->hint_label, kHintCost);
  models->final_lm_rescorer = std::make_unique<Rescorer>(
      models->final_lm, models->first_hint_word_id, models->hint_label, kHintCost);
}

// Points the recognizer configuration at the loaded models.
void SetRecognizerConfig(LoadedModels *models) {
  RecognizerConfig &recognizer = models->recognizer_config;
  recognizer.feature_info = &models->feature_info;
  recognizer.trans_model = &models->transition_model;
  recognizer.decodable_info = models->looped_info.get();
  recognizer.decoder_opts = &models->decoder_options;
  recognizer.hclg = models->decoding_graph;
  recognizer.nonterm_phones_offset = models->nonterm_phones_offset;
  recognizer.min_pending_samples = 8000;
}

// The grapheme-to-phoneme converter, the context tree, the disambiguation
// ids, and the hint graph creator over them, which reads the lexicon, phone
// and left-context files.
void LoadHintGraphCreator(const std::string &root, LoadedModels *models) {
  models->phoneme_converter = std::make_unique<PhonemeConverter>(root + "/g2p/model.fst");
  ReadModelFile(root + "/export/tree", &models->context_tree);
  const std::string disambig_path = root + "/export/graph/phones/disambig.int";
  ReadIntegerVectorFile(disambig_path, &models->disambiguation_ids);
  kaldi::SortAndUniq(&models->disambiguation_ids);
  // Hint graphs need a disambiguation symbol for their lexicon.
  if (models->disambiguation_ids.empty())
    KALDI_ERR << "Inconsistent model directory: " << disambig_path
              << " lists no disambiguation phone ids";
  models->hint_graph_creator = std::make_unique<HintGraphCreator>(
      *models->phoneme_converter, models->transition_model, models->context_tree,
      models->disambiguation_ids, models->first_hint_word_id, kHintCost,
      models->nonterm_phones_offset, root + "/export/lang/lexicon.txt",
      root + "/export/lang/phones.txt", root + "/export/lang/phones/left_context_phones.int");
}

}  // namespace

bool LoadModels(const std::string &root, LoadedModels *models) {
  models->nonterm_phones_offset = ReadIntegerFile(root + "/export/nonterm_phones_offset.int");
  SetDecodingOptions(models);
  LoadFeaturePipeline(root, &models->feature_info);
  LoadAcousticModel(root, models);
  models->decoding_graph = ReadConstFstFile(root + "/export/graph/HCLG.fst");
  if (!LoadWordList(root, models)) return false;
  LoadLanguageModels(root, models);
  SetRecognizerConfig(models);
  LoadHintGraphCreator(root, models);
  return true;
}

}  // namespace speech_engine
