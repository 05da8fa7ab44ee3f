#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "common/options.h"
#include "graph/expression_graph.h"
#include "models/transformer.h"

namespace marian {

// One weighted model of a translation ensemble, bound to one graph. The
// built model is read-only: searches on several threads may use it at once.
class Scorer {
public:
  // `name` is the graph name-space ("F0"); `options` are the model's own
  // (service options merged with the model file's configuration).
  Scorer(const std::string& name, float weight, const std::string& fileName, Ptr<Options> options);

  const std::string& getName() const { return name_; }
  float getWeight() const { return weight_; }
  // True when the scores are raw logits ("skip-cost").
  bool skipsCost() const { return skipCost_; }

  // Loads the model file's parameters into the graph.
  void init(Ptr<ExpressionGraph> graph);
  // The model, built on first use (when its architecture options are read).
  const models::Transformer& model();

private:
  std::string name_;
  float weight_;
  std::string fileName_;
  Ptr<Options> options_;
  bool skipCost_;
  Ptr<ExpressionGraph> graph_;
  std::unique_ptr<models::Transformer> model_;
  std::once_flag built_;
};

// The options of the model in `fileName`: a copy of `options` merged with the
// model's "special:model.yml" unless "ignore-model-config"; a config that
// cannot be read only logs a warning.
Ptr<Options> modelOptions(Ptr<Options> options, const std::string& fileName);

// One scorer per entry of "models" (with "weights", default 1 each), each
// with its modelOptions().
std::vector<Ptr<Scorer>> createScorers(Ptr<Options> options);

}  // namespace marian
