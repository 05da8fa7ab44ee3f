/*
 * Holds tables of the options that services and models read, and checks a parsed set against them
 * before anything is built. Each row gives a name, the type it is read as and whether it must be
 * present; CheckRules walks a table, and Read tries the typed read of each option found. The
 * tables are split by set and kind: service, translation and rescoring options come from the
 * pair's own set, model and scorer options from the set the model is built from. A newly read
 * option needs a row in the matching table.
 */
#include "model_option_check.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "common/logging.h"

namespace code_engine {
namespace {

// How the translation layer reads an option.
enum class Reading {
  kBool,
  kInt,
  kSize,
  kFloat,
  kText,
  kTextList,
  kIntList,
  kFloatList,
  // Only asked whether it is present and not empty, so its values are not converted.
  kNotEmpty
};

// One row of a table; an option that is absent and not required is skipped, one that is present is
// read either way.
struct OptionRule {
  const char* name;
  Reading reading;
  bool required;  // read without a default
};

// Read by the model (the transformer and its scorer or rescorer).
const OptionRule kModelOptions[] = {
    {"type", Reading::kText, true},
    {"dim-vocabs", Reading::kIntList, true},
    {"dim-emb", Reading::kInt, true},
    {"enc-depth", Reading::kInt, true},
    {"dec-depth", Reading::kInt, true},
    {"transformer-heads", Reading::kInt, true},
    {"transformer-dim-ffn", Reading::kInt, true},
    {"transformer-ffn-depth", Reading::kInt, true},
    {"transformer-ffn-activation", Reading::kText, true},
    {"transformer-preprocess", Reading::kText, true},
    {"transformer-postprocess", Reading::kText, true},
    {"transformer-postprocess-emb", Reading::kText, true},
    {"transformer-no-projection", Reading::kBool, true},
    {"tied-embeddings", Reading::kBool, true},
    {"tied-embeddings-src", Reading::kBool, true},
    {"tied-embeddings-all", Reading::kBool, true},
    {"vocabs", Reading::kTextList, true},
    {"transformer-decoder-autoreg", Reading::kText, false},
    {"transformer-tied-layers", Reading::kIntList, false},
    {"transformer-guided-alignment-layer", Reading::kText, false},
    {"transformer-train-positions", Reading::kBool, false},
};

// Read from the pair's own set by both kinds of service and their batches.
const OptionRule kServiceOptions[] = {
    {"vocabs", Reading::kTextList, true},       {"dim-vocabs", Reading::kIntList, true},
    {"workspace", Reading::kSize, true},        {"devices", Reading::kTextList, true},
    {"cpu-threads", Reading::kSize, true},      {"num-devices", Reading::kSize, false},
    {"precision", Reading::kTextList, false},   {"input-types", Reading::kTextList, false},
    {"mini-batch", Reading::kInt, true},        {"maxi-batch", Reading::kInt, true},
    {"maxi-batch-sort", Reading::kText, false}, {"mini-batch-words", Reading::kSize, false},
};

// Read by the translation service, its scorers, searches and printer.
const OptionRule kTranslationOptions[] = {
    {"clip-gemm", Reading::kFloat, true},
    {"optimize", Reading::kBool, true},
    {"models", Reading::kTextList, true},
    {"weights", Reading::kFloatList, false},
    {"ignore-model-config", Reading::kBool, true},
    {"output-sampling", Reading::kBool, false},
    {"shortlist", Reading::kNotEmpty, false},
    {"right-left", Reading::kBool, true},
    {"n-best", Reading::kBool, true},
    {"beam-size", Reading::kSize, true},
    {"alignment", Reading::kText, false},
    {"word-scores", Reading::kBool, true},
    {"normalize", Reading::kFloat, true},
    {"word-penalty", Reading::kFloat, true},
    {"allow-unk", Reading::kBool, false},
    {"max-length-factor", Reading::kFloat, true},
};

// Read by the scorer from the model's set.
const OptionRule kScorerOptions[] = {{"skip-cost", Reading::kBool, true}};

// Read by the rescoring service, its rescorers and its n-best input.
const OptionRule kRescoringOptions[] = {
    {"model", Reading::kText, true},
    {"max-length", Reading::kSize, true},
    {"max-length-crop", Reading::kBool, true},
    {"factor-weight", Reading::kFloat, false},
    {"unlikelihood-loss", Reading::kBool, false},
    {"multi-loss-type", Reading::kText, false},
    {"guided-alignment", Reading::kText, false},
};

// Completes "the option '...' is not" in errors, so each text starts with its article.
const char* ReadingName(Reading reading) {
  switch (reading) {
    case Reading::kBool: return "a boolean";
    case Reading::kInt:
    case Reading::kSize:
    case Reading::kFloat: return "a number";
    case Reading::kText: return "a scalar";
    case Reading::kTextList: return "a list of scalars";
    case Reading::kIntList:
    case Reading::kFloatList: return "a list of numbers";
    case Reading::kNotEmpty: return "a scalar or a list";
  }
  // Reached only by a value outside the enumerators; with no default case, compilers can warn
  // about a reading left out above.
  return "";
}

// Reads the option as the translation layer does; a value that does not
// convert throws marian::InputError.
void Read(const marian::Options& options, const OptionRule& rule) {
  // The value is dropped, as only the conversion matters. The type asked for has to be the one
  // used later: a text that converts to float, such as 0.5, need not convert to int.
  switch (rule.reading) {
    case Reading::kBool: (void)options.get<bool>(rule.name); break;
    case Reading::kInt: (void)options.get<int>(rule.name); break;
    case Reading::kSize: (void)options.get<size_t>(rule.name); break;
    case Reading::kFloat: (void)options.get<float>(rule.name); break;
    case Reading::kText: (void)options.get<std::string>(rule.name); break;
    case Reading::kTextList: (void)options.get<std::vector<std::string>>(rule.name); break;
    case Reading::kIntList: (void)options.get<std::vector<int>>(rule.name); break;
    case Reading::kFloatList: (void)options.get<std::vector<float>>(rule.name); break;
    case Reading::kNotEmpty: (void)options.hasAndNotEmpty(rule.name); break;
  }
}

// N is deduced from the table, so rows can be added without keeping a count. The first fault in
// table order is the one reported: with 'vocabs' and 'workspace' both missing, the error names
// 'vocabs'.
template <size_t N>
void CheckRules(const marian::Options& options, const OptionRule (&rules)[N],
                const std::string& source) {
  for (const OptionRule& rule : rules) {
    if (!options.has(rule.name)) {
      if (rule.required)
        throw std::runtime_error(source + ": the option '" + rule.name + "' is missing");
      continue;
    }
    // Only marian::InputError is reworded with the option's name; other exceptions pass through
    // unchanged.
    try {
      Read(options, rule);
    } catch (const marian::InputError& e) {
      throw std::runtime_error(source + ": the option '" + rule.name + "' is not " +
                               ReadingName(rule.reading) + " (" + e.what() + ")");
    }
  }
}

}  // namespace

bool IsTranslationKind(Model kind) {
  return kind == MODEL_AUTO_STYLE || kind == MODEL_TRANSCRIPT_PARSER;
}

void CheckServiceOptions(Model kind, const marian::Options& options) {
  const std::string config = "config.yml";
  CheckRules(options, kServiceOptions, config);
  if (IsTranslationKind(kind)) {
    CheckRules(options, kTranslationOptions, config);
    // Read after the table check, which has made sure that 'beam-size' is present and converts.
    if (options.get<size_t>("beam-size") == 0)
      throw std::runtime_error(config + ": 'beam-size' must be at least 1");
    return;
  }
  CheckRules(options, kRescoringOptions, config);
  // A 'max-length' of 0 is refused only together with cropping; with 'max-length-crop' false it
  // passes.
  if (options.get<bool>("max-length-crop") && options.get<size_t>("max-length") == 0)
    throw std::runtime_error(config + ": 'max-length-crop' needs a 'max-length' above 0");
}

// 'vocabs' and 'dim-vocabs' stand in both the service and the model table, because the two checks
// can look at different sets: for a translation kind the loader passes the merged one here, after
// the pair's own has passed. 'skip-cost' is asked of translation kinds only.
void CheckModelOptions(Model kind, const marian::Options& model_options) {
  if (IsTranslationKind(kind)) CheckRules(model_options, kScorerOptions, ModelOptionSource(kind));
  CheckRules(model_options, kModelOptions, ModelOptionSource(kind));
}

std::string ModelOptionSource(Model kind) {
  return IsTranslationKind(kind) ? "config.yml with the options of model.npz" : "config.yml";
}

}  // namespace code_engine
