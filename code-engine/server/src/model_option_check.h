// The up-front check of a pair's options, before its services are built.
#ifndef CODE_ENGINE_MODEL_OPTION_CHECK_H_
#define CODE_ENGINE_MODEL_OPTION_CHECK_H_

#include <string>

#include "code-engine.pb.h"
#include "common/options.h"

namespace code_engine {

// Together, these check that every option a pair's service, its model, its
// searches and its requests read without a default is present, and that
// every option they read, with or without a default, has a value of the
// type it is read as, so that no option read fails once the pair serves.
// Both throw std::runtime_error "config.yml...: ..." naming the option.

// The options read from the pair's own set (the text of "config.yml" with
// the appended paths) by the service of `kind`, its searches and requests;
// values no search runs with (a "beam-size" of 0, "max-length-crop"
// without a "max-length") are refused too.
void CheckServiceOptions(Model kind, const marian::Options& options);

// The options read by the model, from the set it is built from: for the
// translation kinds the pair's own merged with the model file's, else the
// pair's own.
void CheckModelOptions(Model kind, const marian::Options& model_options);

// Kinds 1 and 3, served by a translation service; every other kind rescores.
bool IsTranslationKind(Model kind);

// Where the model's options of `kind` come from, as errors name it:
// "config.yml with the options of model.npz" for the translation kinds,
// else "config.yml".
std::string ModelOptionSource(Model kind);

}  // namespace code_engine

#endif  // CODE_ENGINE_MODEL_OPTION_CHECK_H_
