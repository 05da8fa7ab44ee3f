/*
 * Loads the models once and lets callers build hint graphs and replies from them without a running
 * stream. Both methods read the loaded models and leave them unchanged.
 */
#include "loaded_demo_model.h"

#include "base/kaldi-error.h"

namespace demo_model {

namespace {

const char kSpellSuffix[] = "(spell)";

}  // namespace

LoadedDemoModel::LoadedDemoModel(const std::string &root) {
  // KALDI_ERR throws, so a failed load leaves no object behind.
  if (!speech_engine::LoadModels(root, &models_))
    KALDI_ERR << "Could not read the word list of " << root;
}

speech_engine::Recognizer::HintFsts LoadedDemoModel::HintFsts(
    const std::vector<std::string> &hint_words) const {
  // Offset 4 is the place of "#nonterm:hint" after "#nonterm_bos" in the phone list; reordering
  // the nonterminals there would break this pairing.
  return {{models_.nonterm_phones_offset + 4, models_.hint_graph_creator->Create(hint_words)}};
}

speech_engine::AlternativesResponse LoadedDemoModel::Alternatives(
    const std::vector<std::string> &hint_words, std::optional<kaldi::Lattice> lattice) const {
  const std::string spell_suffix = kSpellSuffix;
  speech_engine::AlternativesSources sources{*models_.decoding_lm_rescorer,
                                             *models_.final_lm_rescorer,
                                             *models_.word_list,
                                             models_.first_hint_word_id,
                                             hint_words,
                                             spell_suffix};
  speech_engine::AlternativesResponse response;
  // The reply comes back serialized and is parsed here, so callers can inspect its fields.
  response.ParseFromString(speech_engine::AlternativesReply(sources, std::move(lattice)));
  return response;
}

}  // namespace demo_model
