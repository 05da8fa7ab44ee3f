#include "loaded_models.h"

#include <exception>
#include <filesystem>
#include <istream>
#include <stdexcept>
#include <system_error>

#include "base/kaldi-error.h"
#include "error_line.h"
#include "graph_check.h"
#include "io.h"
#include "model_checks.h"
#include "model_files.h"
#include "nnet3/nnet-utils.h"
#include "util/stl-utils.h"

namespace speech_engine {

namespace {

// Runs `load`, which reads the model file `path`, and turns whatever it
// throws into one error that names the file: a message that names a file
// under `root` already stays as it is, any other follows the path. For the
// library's errors that is the message of the error line it wrote.
template <class Load>
void LoadNamingFile(const std::string &root, const std::string &path, Load load) {
  auto naming_file = [&](const std::string &message) {
    const bool names_file = !root.empty() && message.find(root + "/") != std::string::npos;
    return std::runtime_error(names_file ? message : path + ": " + message);
  };
  try {
    load();
  } catch (const kaldi::KaldiFatalError &e) {
    throw naming_file(e.KaldiMessage());
  } catch (const std::exception &e) {
    throw naming_file(e.what());
  }
}

// Reads a library object from the model file root + relative with the mode
// its header gives.
template <class Object>
void ReadModelFile(const std::string &root, const char *relative, Object *object) {
  const std::string path = root + relative;
  LoadNamingFile(root, path, [&] {
    bool binary = false;
    std::unique_ptr<std::istream> stream = KaldiFileStream(path, &binary);
    object->Read(*stream, binary);
  });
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
  ReadModelFile(root, kLdaMatrixFile, &ivectors.lda_mat);
  ReadModelFile(root, kGlobalCmvnStatsFile, &ivectors.global_cmvn_stats);
  ReadModelFile(root, kDiagUbmFile, &ivectors.diag_ubm);
  ReadModelFile(root, kIvectorExtractorFile, &ivectors.extractor);
  features->mfcc_opts.mel_opts.num_bins = 40;
  features->mfcc_opts.mel_opts.low_freq = 20.0;
  features->mfcc_opts.mel_opts.high_freq = -400.0;
  features->mfcc_opts.num_ceps = 40;
  features->mfcc_opts.use_energy = false;
}

// The transition model and the network of final.mdl, the network readied
// for looped decoding with the looped options.
void LoadAcousticModel(const std::string &root, LoadedModels *models) {
  const std::string path = root + kAcousticModelFile;
  LoadNamingFile(root, path, [&] {
    {
      // The file's bytes are freed before the looped computation is compiled.
      bool binary = false;
      std::unique_ptr<std::istream> stream = KaldiFileStream(path, &binary);
      models->transition_model.Read(*stream, binary);
      models->acoustic_model.Read(*stream, binary);
      kaldi::nnet3::PrepareForLoopedDecoding(&models->acoustic_model.GetNnet());
    }
    models->looped_info.reset(new kaldi::nnet3::DecodableNnetSimpleLoopedInfo(
        models->looped_options, &models->acoustic_model));
  });
}

// Whether the word list's file exists; a missing one is read as an empty
// list, after a warning line.
bool WordListPresent(const std::string &root) {
  const std::string path = root + kWordListFile;
  std::error_code unknown;
  if (std::filesystem::exists(path, unknown) || unknown) return true;
  WriteErrorLine("speech-engine warning: " + path + " is missing; the word list is empty");
  return false;
}

// The word list and what is derived from it: the vocabulary, the first hint
// word id (one past the list) and the label of #nonterm:hint. False, after
// writing the message, when the list cannot be parsed.
bool LoadWordList(const std::string &root, LoadedModels *models) {
  const std::string path = root + kWordListFile;
  bool binary = false;
  std::unique_ptr<std::istream> stream;
  LoadNamingFile(root, path, [&] { stream = KaldiFileStream(path, &binary); });
  models->word_list.reset(
      fst::SymbolTable::ReadText(*stream, "words.txt", fst::SymbolTableTextOptions(false)));
  if (models->word_list == nullptr) {
    WriteErrorLine("Could not read symbol table from file " + path);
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
  ReadModelFile(root, kDecodingLmFile, &models->decoding_lm);
  ReadModelFile(root, kFinalLmFile, &models->final_lm);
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
  const std::string g2p_path = root + kG2pModelFile;
  LoadNamingFile(root, g2p_path,
                 [&] { models->phoneme_converter = std::make_unique<PhonemeConverter>(g2p_path); });
  ReadModelFile(root, kTreeFile, &models->context_tree);
  const std::string disambig_path = root + kDisambiguationFile;
  ReadIntegerVectorFile(disambig_path, &models->disambiguation_ids);
  kaldi::SortAndUniq(&models->disambiguation_ids);
  // Hint graphs need a disambiguation symbol for their lexicon.
  if (models->disambiguation_ids.empty())
    throw std::runtime_error("Inconsistent model directory: " + disambig_path +
                             " lists no disambiguation phone ids");
  // The creator's errors name the file they come from.
  const std::string lexicon_path = root + kLexiconFile;
  LoadNamingFile(root, lexicon_path, [&] {
    models->hint_graph_creator = std::make_unique<HintGraphCreator>(
        *models->phoneme_converter, models->transition_model, models->context_tree,
        models->disambiguation_ids, models->first_hint_word_id, kHintCost,
        models->nonterm_phones_offset, lexicon_path, root + kPhonesFile,
        root + kLeftContextPhonesFile);
  });
}

// Whether the files read agree where serving relies on it; throws naming
// the files that do not.
void CheckModelDirectory(const std::string &root, bool has_word_list, const LoadedModels &models) {
  CheckIvectorExtractorFiles(root, models.feature_info);
  CheckNetworkInputs(root, models.acoustic_model, models.feature_info);
  CheckPdfCounts(root, models.context_tree, models.transition_model, models.acoustic_model);
  CheckTreeCoversPhones(root, models.context_tree, models.transition_model);
  if (has_word_list) {
    CheckWordListNonterminals(root, *models.word_list);
    CheckLanguageModelWords(root, kDecodingLmFile, models.decoding_lm, *models.word_list);
    CheckLanguageModelWords(root, kFinalLmFile, models.final_lm, *models.word_list);
  }
  const HintGraphCreator &creator = *models.hint_graph_creator;
  CheckPhoneSymbols(root, creator.PhoneIds(), models.nonterm_phones_offset,
                    models.transition_model);
  CheckDisambiguationPhones(root, models.disambiguation_ids, creator.PhoneIds(),
                            models.transition_model);
  CheckLeftContextPhones(root, creator.LeftContextPhones(), creator.PhoneIds(),
                         models.nonterm_phones_offset);
  CheckLexicon(root, creator.Lexicon(), creator.PhoneIds());
  GraphLabelRanges labels;
  labels.num_transition_ids = models.transition_model.NumTransitionIds();
  if (has_word_list) labels.num_words = models.first_hint_word_id;
  labels.nonterm_phones_offset = models.nonterm_phones_offset;
  labels.left_context_phones = creator.LeftContextPhones();
  CheckDecodingGraph(root + kDecodingGraphFile, *models.decoding_graph, labels);
}

}  // namespace

bool LoadModels(const std::string &root, LoadedModels *models) {
  const std::string offset_path = root + kNontermPhonesOffsetFile;
  LoadNamingFile(root, offset_path,
                 [&] { models->nonterm_phones_offset = ReadIntegerFile(offset_path); });
  SetDecodingOptions(models);
  LoadFeaturePipeline(root, &models->feature_info);
  LoadAcousticModel(root, models);
  const std::string graph_path = root + kDecodingGraphFile;
  LoadNamingFile(root, graph_path, [&] { models->decoding_graph = ReadConstFstFile(graph_path); });
  const bool has_word_list = WordListPresent(root);
  if (!LoadWordList(root, models)) return false;
  LoadLanguageModels(root, models);
  SetRecognizerConfig(models);
  LoadHintGraphCreator(root, models);
  CheckModelDirectory(root, has_word_list, *models);
  return true;
}

}  // namespace speech_engine
