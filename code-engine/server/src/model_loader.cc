#include "model_loader.h"

#include <fstream>

#include "common/options.h"
#include "file_stream.h"
#include "language.h"

namespace {

bool IsTranslationKind(code_engine::Model kind) {
  return kind == code_engine::MODEL_AUTO_STYLE || kind == code_engine::MODEL_TRANSCRIPT_PARSER;
}

// Everything a request of the pair reads from the options is read here
// once: a one-word sentence (unknown word, id 1) to translate, or an empty
// candidate for one empty input line to score.
void ServeWarmUpRequest(TranslationService& service) { service.run(" 1"); }
void ServeWarmUpRequest(RescoreService<marian::Rescorer>& service) {
  service.run_rescore("\n", "0 |||  ||| 0 ||| 0 ");
}

void LoadPair(code_engine::Model kind, core::Language language, const std::string& root,
              ModelRegistries& registries) {
  const ModelKey key(kind, language);
  const std::string directory = code_engine::ModelDirectory(root, kind, language);
  const std::string config_path = directory + "config.yml";
  if (!std::ifstream(config_path)) throw ModelLoadError("cannot read " + config_path);

  auto options = marian::New<marian::Options>();
  options->parse(ModelOptionText(kind, directory, code_engine::FileStream(config_path)->str()));

  if (IsTranslationKind(kind)) {
    auto service = std::make_shared<TranslationService>(options);
    ServeWarmUpRequest(*service);
    registries.translators[key] = service;
    registries.converters[key] =
        std::make_unique<code_engine::TokenIdConverter>(directory + "tokens.txt");
  } else {
    auto service = std::make_shared<RescoreService<marian::Rescorer>>(options);
    ServeWarmUpRequest(*service);
    registries.rescorers[key] = service;
    registries.converters[key] = std::make_unique<code_engine::TokenIdConverter>(
        directory + "tokens.txt", directory + "vocab.spm");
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
  for (core::Language language : languages) {
    try {
      LoadPair(kind, language, root, registries);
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
