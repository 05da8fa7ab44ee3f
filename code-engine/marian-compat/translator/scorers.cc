/*
 * Builds the scorers of an ensemble from the option set and ties each to its model file.
 * createScorers() gives every scorer its own merged options but loads nothing: the caller must run
 * init(), which fills the graph, before model(), which builds on that graph. Both use the prefix
 * name_ + "::", so the names of parameters and model match.
 */
#include "translator/scorers.h"

#include <stdexcept>

#include "common/io.h"
#include "common/logging.h"

namespace marian {

Scorer::Scorer(const std::string& name, float weight, const std::string& fileName,
               Ptr<Options> options)
    : name_(name), weight_(weight), fileName_(fileName), options_(options) {
  options_->set("inference", true);
  options_->get<std::string>("type");
  skipCost_ = options_->get<bool>("skip-cost");
}

void Scorer::init(Ptr<ExpressionGraph> graph) {
  graph_ = graph;
  graph->loadParameters(io::loadItems(fileName_), name_ + "::", fileName_);
}

const models::Transformer& Scorer::model() {
  // Concurrent first callers wait here for one build; if the build throws, the flag stays unset
  // and the next call tries again.
  std::call_once(built_, [this] {
    model_ = std::make_unique<models::Transformer>(options_, graph_, name_ + "::");
  });
  return *model_;
}

Ptr<Options> modelOptions(Ptr<Options> options, const std::string& fileName) {
  // Merging into a clone keeps one model's settings out of the next model's options.
  auto merged = New<Options>(options->clone());
  if (!options->get<bool>("ignore-model-config")) {
    try {
      YAML::Node config;
      io::getYamlFromModel(config, "special:model.yml", fileName);
      merged->merge(config, true);
    } catch (const std::runtime_error&) {
      LOG(warn, "No model settings found in model file");
    }
  }
  return merged;
}

std::vector<Ptr<Scorer>> createScorers(Ptr<Options> options) {
  auto models = options->get<std::vector<std::string>>("models");
  std::vector<float> weights(models.size(), 1.f);
  if (options->hasAndNotEmpty("weights")) weights = options->get<std::vector<float>>("weights");
  INPUT_ERROR_IF(weights.size() != models.size(), "Got {} weights for {} models", weights.size(),
                 models.size());

  std::vector<Ptr<Scorer>> scorers;
  for (size_t i = 0; i < models.size(); ++i)
    scorers.push_back(New<Scorer>("F" + std::to_string(i), weights[i], models[i],
                                  modelOptions(options, models[i])));
  if (models.size() > 1) options->get<bool>("right-left");
  return scorers;
}

}  // namespace marian
