/*
 * Fills a recognizer configuration and its companions from a model directory. The constructor
 * reads all files in dependency order: the network is read and edited before the looped decoding
 * info is built on it, and the word list precedes the rescorers and hint graph creator, which need
 * the first free word id. The configuration points at sibling members, so it is usable just as
 * long as this object lives. The const methods then turn hint words into a graph and a lattice
 * into a reply.
 */
#include "loaded_demo_model.h"

#include "io.h"
#include "nnet3/nnet-utils.h"
#include "util/stl-utils.h"

namespace demo_model {

namespace {

// Shared by both rescorers and the hint graph creator, so that a hint word costs the same in all
// three.
const float kHintCost = 6.9F;
const char kSpellSuffix[] = "(spell)";

template <class Object>
void ReadModelFile(const std::string &path, Object *object) {
  bool binary = false;
  std::unique_ptr<std::istream> is = speech_engine::KaldiFileStream(path, &binary);
  object->Read(*is, binary);
}

}  // namespace

LoadedDemoModel::LoadedDemoModel(const std::string &root) {
  const std::string exported = root + "/export/";
  nonterm_phones_offset_ = speech_engine::ReadIntegerFile(exported + "nonterm_phones_offset.int");
  feature_info_.use_ivectors = true;
  kaldi::OnlineIvectorExtractionInfo &iv = feature_info_.ivector_extractor_info;
  iv.online_cmvn_iextractor = false;
  // Splices 3 + 1 + 3 = 7 frames, so with the 40 cepstra set below final.mat takes 280 inputs, or
  // 281 columns with an offset.
  iv.splice_opts.left_context = 3;
  iv.splice_opts.right_context = 3;
  iv.ivector_period = 10;
  iv.num_gselect = 5;
  iv.min_post = 0.025;
  iv.posterior_scale = 0.1;
  iv.max_count = 100.0;
  iv.num_cg_iters = 15;
  iv.use_most_recent_ivector = true;
  iv.greedy_ivector_extractor = false;
  iv.max_remembered_frames = 1000;
  ReadModelFile(exported + "ivector_extractor/final.mat", &iv.lda_mat);
  ReadModelFile(exported + "ivector_extractor/global_cmvn.stats", &iv.global_cmvn_stats);
  ReadModelFile(exported + "ivector_extractor/final.dubm", &iv.diag_ubm);
  ReadModelFile(exported + "ivector_extractor/final.ie", &iv.extractor);
  kaldi::MfccOptions &mfcc = feature_info_.mfcc_opts;
  mfcc.mel_opts.num_bins = 40;
  mfcc.mel_opts.low_freq = 20.0;
  // Kaldi counts a negative value down from the Nyquist frequency: at 16 kHz the top is 8000 - 400
  // = 7600 Hz.
  mfcc.mel_opts.high_freq = -400.0;
  mfcc.num_ceps = 40;
  mfcc.use_energy = false;
  {
    bool binary = false;
    std::unique_ptr<std::istream> is = speech_engine::KaldiFileStream(exported + "final.mdl", &binary);
    // One file holds both objects, transition model first, so they must be read from one stream in
    // this order.
    trans_model_.Read(*is, binary);
    am_nnet_.Read(*is, binary);
  }
  // Batch normalization must use its stored statistics and dropout must be off before looped_info_
  // is built from this network.
  kaldi::nnet3::SetBatchnormTestMode(true, &am_nnet_.GetNnet());
  kaldi::nnet3::SetDropoutTestMode(true, &am_nnet_.GetNnet());
  kaldi::nnet3::CollapseModelConfig collapse;
  collapse.collapse_dropout = false;
  collapse.collapse_batchnorm = false;
  kaldi::nnet3::CollapseModel(collapse, &am_nnet_.GetNnet());
  kaldi::nnet3::NnetSimpleLoopedComputationOptions looped_opts;
  looped_opts.extra_left_context_initial = 0;
  looped_opts.frame_subsampling_factor = 3;
  // Counted in input frames: 24 / 3 = 8 output frames per chunk.
  looped_opts.frames_per_chunk = 24;
  looped_opts.acoustic_scale = 1.0;
  looped_info_ = std::make_unique<kaldi::nnet3::DecodableNnetSimpleLoopedInfo>(looped_opts, &am_nnet_);
  decoder_opts_.beam = 15.0;
  decoder_opts_.max_active = 7000;
  decoder_opts_.min_active = 200;
  decoder_opts_.lattice_beam = 8.0;
  config_.feature_info = &feature_info_;
  config_.trans_model = &trans_model_;
  config_.decodable_info = looped_info_.get();
  config_.decoder_opts = &decoder_opts_;
  config_.hclg = speech_engine::ReadConstFstFile(exported + "graph/HCLG.fst");
  config_.nonterm_phones_offset = nonterm_phones_offset_;
  config_.min_pending_samples = 8000;

  {
    bool binary = false;
    std::unique_ptr<std::istream> is = speech_engine::KaldiFileStream(exported + "graph/words.txt", &binary);
    // The false refuses negative ids. ReadText returns null on a malformed line, which must be
    // caught before the table is used below.
    words_.reset(fst::SymbolTable::ReadText(*is, "words.txt", fst::SymbolTableTextOptions(false)));
    if (words_ == nullptr) KALDI_ERR << "Could not read the word list of " << root;
  }
  // Relies on ids being dense from 0: ids 0 to 21 give a count of 22, the first id clear of the
  // vocabulary.
  first_hint_word_id_ = static_cast<kaldi::int32>(words_->NumSymbols());
  const kaldi::int32 hint_label = static_cast<kaldi::int32>(words_->Find("#nonterm:hint"));
  ReadModelFile(exported + "lang/const_arpa", &decoding_lm_);
  ReadModelFile(exported + "lang/final_const_arpa", &final_lm_);
  decoding_lm_rescorer_ = std::make_unique<speech_engine::Rescorer>(decoding_lm_, first_hint_word_id_,
                                                                    hint_label, kHintCost);
  final_lm_rescorer_ = std::make_unique<speech_engine::Rescorer>(final_lm_, first_hint_word_id_,
                                                                 hint_label, kHintCost);
  converter_ = std::make_unique<speech_engine::PhonemeConverter>(root + "/g2p/model.fst");
  ReadModelFile(exported + "tree", &tree_);
  std::vector<kaldi::int32> disambig;
  speech_engine::ReadIntegerVectorFile(exported + "graph/phones/disambig.int", &disambig);
  kaldi::SortAndUniq(&disambig);
  hint_graph_creator_ = std::make_unique<speech_engine::HintGraphCreator>(
      *converter_, trans_model_, tree_, disambig, first_hint_word_id_, kHintCost,
      nonterm_phones_offset_, exported + "lang/lexicon.txt", exported + "lang/phones.txt",
      exported + "lang/phones/left_context_phones.int");
}

speech_engine::Recognizer::HintFsts LoadedDemoModel::HintFsts(
    const std::vector<std::string> &hint_words) const {
  // Kaldi reserves four nonterminal phones before the user-defined ones: an offset of 64 makes the
  // hint nonterminal 68.
  return {{nonterm_phones_offset_ + 4, hint_graph_creator_->Create(hint_words)}};
}

speech_engine::AlternativesResponse LoadedDemoModel::Alternatives(
    const std::vector<std::string> &hint_words, std::optional<kaldi::Lattice> lattice) const {
  const std::string spell_suffix = kSpellSuffix;
  speech_engine::AlternativesSources sources{*decoding_lm_rescorer_, *final_lm_rescorer_, *words_,
                                             first_hint_word_id_, hint_words, spell_suffix};
  speech_engine::AlternativesResponse response;
  // Zero reply bytes parse as a response without alternatives.
  response.ParseFromString(speech_engine::AlternativesReply(sources, std::move(lattice)));
  return response;
}

}  // namespace demo_model
