#include "model_loader.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/logging.h"
#include "common/options.h"
#include "file_stream.h"
#include "language.h"
#include "model_file_checks.h"
#include "model_option_check.h"
#include "translator/scorers.h"

namespace {

using code_engine::IsTranslationKind;

// The SentencePiece models read so far, by the canonical path of their file:
// pairs whose directories lead to the same file share one loaded model.
using SentencePieceModels =
    std::map<std::string, std::shared_ptr<const code_engine::SentencePieceModel>>;

// The model of the file at `path`, read unless an earlier pair read it.
std::shared_ptr<const code_engine::SentencePieceModel> SharedSentencePieceModel(
    const std::string& path, SentencePieceModels& models) {
  std::error_code unresolved;
  std::string key = std::filesystem::canonical(path, unresolved).string();
  if (unresolved) key = path;
  std::shared_ptr<const code_engine::SentencePieceModel>& model = models[key];
  if (model == nullptr) model = std::make_shared<const code_engine::SentencePieceModel>(path);
  return model;
}

// Everything a request of the pair reads from the options is read here
// once: a one-word sentence (unknown word, id 1) to translate, or an empty
// candidate for one empty input line to score.
void ServeWarmUpRequest(TranslationService& service) { service.run(" 1"); }
void ServeWarmUpRequest(RescoreService<marian::Rescorer>& service) {
  service.run_rescore("\n", "0 |||  ||| 0 ||| 0 ");
}

// The options the pair's model is built from: for the translation kinds the
// pair's own merged with the model file's, as the translation service's
// scorers merge them.
marian::Ptr<marian::Options> ModelOptions(code_engine::Model kind,
                                          marian::Ptr<marian::Options> options,
                                          const std::string& directory) {
  if (!IsTranslationKind(kind)) return options;
  return marian::modelOptions(options, directory + "model.npz");
}

// Builds a service and serves its warm-up request. Option values the
// up-front check does not judge (a precision, a device, an architecture the
// model does not support) throw marian::InputError without naming a file;
// those are named after the options' files here.
template <class Service>
std::shared_ptr<Service> BuildService(code_engine::Model kind, marian::Ptr<marian::Options> options,
                                      const std::string& directory) {
  try {
    auto service = std::make_shared<Service>(options);
    ServeWarmUpRequest(*service);
    return service;
  } catch (const marian::InputError& e) {
    const std::string message = e.what();
    if (message.find(directory) != std::string::npos) throw;
    throw std::runtime_error(code_engine::ModelOptionSource(kind) + ": " + message);
  }
}

void LoadPair(code_engine::Model kind, core::Language language, const std::string& root,
              SentencePieceModels& sentencepiece_models, ModelRegistries& registries) {
  const ModelKey key(kind, language);
  const std::string directory = code_engine::ModelDirectory(root, kind, language);
  const std::string config_path = directory + "config.yml";
  if (!std::ifstream(config_path)) throw ModelLoadError("cannot read " + config_path);

  auto options = marian::New<marian::Options>();
  try {
    options->parse(ModelOptionText(kind, directory, code_engine::FileStream(config_path)->str()));
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("config.yml: ") + e.what());
  }
  code_engine::CheckServiceOptions(kind, *options);
  const auto model_options = ModelOptions(kind, options, directory);
  code_engine::CheckModelOptions(kind, *model_options);
  const size_t vocabulary_size = code_engine::CheckVocabularySize(
      *model_options, code_engine::ModelOptionSource(kind), directory + "exposed_vocab.yml");

  if (IsTranslationKind(kind)) {
    auto service = BuildService<TranslationService>(kind, options, directory);
    auto converter = std::make_unique<code_engine::TokenIdConverter>(directory + "tokens.txt");
    code_engine::CheckTokenList(*converter, directory + "tokens.txt", vocabulary_size);
    registries.translators[key] = service;
    registries.converters[key] = std::move(converter);
  } else {
    auto service = BuildService<RescoreService<marian::Rescorer>>(kind, options, directory);
    auto converter = std::make_unique<code_engine::TokenIdConverter>(
        directory + "tokens.txt",
        SharedSentencePieceModel(directory + "vocab.spm", sentencepiece_models));
    code_engine::CheckTokenList(*converter, directory + "tokens.txt", vocabulary_size);
    code_engine::CheckSentencePieceModel(*converter, directory + "vocab.spm", vocabulary_size);
    registries.rescorers[key] = service;
    registries.converters[key] = std::move(converter);
  }
  registries.mutexes[key];
}

}  // namespace

std::string ModelOptionText(code_engine::Model kind, const std::string& directory,
                            const std::string& config_text) {
  std::string text = config_text;
  if (IsTranslationKind(kind))
    text += "models:\n  - " + directory + "model.npz\n";
  else
    text += "model:\n  " + directory + "model.npz\n";
  text +=
      "vocabs:\n  - " + directory + "exposed_vocab.yml\n  - " + directory + "exposed_vocab.yml\n";
  return text;
}

void LoadModels(code_engine::Model kind, const std::vector<core::Language>& languages,
                const std::string& root, ModelRegistries& registries) {
  SentencePieceModels sentencepiece_models;
  for (core::Language language : languages) {
    try {
      LoadPair(kind, language, root, sentencepiece_models, registries);
    } catch (const ModelLoadError&) {
      throw;
    } catch (const std::exception& e) {
      throw ModelLoadError(code_engine::ModelDirectory(root, kind, language) + ": " + e.what());
    }
  }
}

void LoadEveryModel(const std::string& root, ModelRegistries& registries) {
  const std::vector<core::Language> every_language = {
      core::LANGUAGE_JAVA,    core::LANGUAGE_PYTHON,    core::LANGUAGE_JAVASCRIPT,
      core::LANGUAGE_SCSS,    core::LANGUAGE_HTML,      core::LANGUAGE_DART,
      core::LANGUAGE_KOTLIN,  core::LANGUAGE_CPLUSPLUS, core::LANGUAGE_BASH,
      core::LANGUAGE_DEFAULT, core::LANGUAGE_CSHARP,    core::LANGUAGE_GO,
      core::LANGUAGE_RUST,    core::LANGUAGE_RUBY};
  LoadModels(code_engine::MODEL_AUTO_STYLE, every_language, root, registries);
  LoadModels(code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL, every_language, root, registries);
  LoadModels(code_engine::MODEL_TRANSCRIPT_PARSER, {core::LANGUAGE_DEFAULT}, root, registries);
}
