#ifndef CODE_ENGINE_MODEL_LOADER_H_
#define CODE_ENGINE_MODEL_LOADER_H_

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "code-engine.pb.h"
#include "core.pb.h"
#include "rescorer/rescorer.h"
#include "rescorer_extension.h"
#include "token_id_converter.h"
#include "translator/beam_search.h"
#include "translator/translator.h"

// A loaded (model kind, language) pair, ordered by kind, then language.
using ModelKey = std::pair<code_engine::Model, core::Language>;

using TranslationService = marian::TranslateService<marian::BeamSearch>;

// Everything loaded at start-up, keyed by pair. Written only while the
// models load, before the server starts; read-only afterwards.
struct ModelRegistries {
  std::map<ModelKey, std::mutex> mutexes;  // held around each call on the pair
  std::map<ModelKey, std::unique_ptr<code_engine::TokenIdConverter>> converters;
  std::map<ModelKey, std::shared_ptr<TranslationService>> translators;              // kinds 1 and 3
  std::map<ModelKey, std::shared_ptr<RescoreService<marian::Rescorer>>> rescorers;  // kind 2
};

// A pair whose files cannot be used; the message names the file.
class ModelLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loads the pair (kind, language) for each language in order from its model
// directory under `root`: the options of "config.yml" with the model and
// vocabulary paths appended, a translation service (kinds 1 and 3) or a
// rescoring service (any other kind) and the pair's token-id converter.
// Before the services are built it checks that the options are complete and
// typed as they are read and that the vocabulary's size is the model's;
// building a service checks the model's tensors and their shapes, and after
// it the token list (and for the rescoring kind the SentencePiece model) is
// checked against the vocabulary. Each service then serves one tiny
// request, so that everything a request reads is read now. Throws
// ModelLoadError when "config.yml" cannot be read, and any other failure as
// a ModelLoadError "<directory>: <file>...: <what is wrong>".
void LoadModels(code_engine::Model kind, const std::vector<core::Language>& languages,
                const std::string& root, ModelRegistries& registries);

// The 29 pairs in their order: kind 1 for every language, kind 2 for every
// language, kind 3 for LANGUAGE_DEFAULT.
void LoadEveryModel(const std::string& root, ModelRegistries& registries);

// The option text of a pair: the content of `directory` + "config.yml"
// unchanged, then the model path ("models:" list for kinds 1 and 3, "model:"
// otherwise) and twice the vocabulary path ("vocabs:").
std::string ModelOptionText(code_engine::Model kind, const std::string& directory,
                            const std::string& config_text);

#endif  // CODE_ENGINE_MODEL_LOADER_H_
