/*
 * Scores batches with a Transformer. The constructor checks the options, load or share binds a
 * model to a graph, and build queues the cross-entropy computation on that graph. One of the two
 * binding calls must come before build, which aborts for any graph other than the bound one.
 */
#include "rescorer/rescorer.h"

#include "common/io.h"
#include "common/logging.h"

namespace marian {

Rescorer::Rescorer(Ptr<Options> options) : options_(options) {
  options_->get<std::string>("type");
  bool inference = options_->get<bool>("inference", false);
  if (!inference) options_->get<float>("label-smoothing");
  options_->get<float>("factor-weight", 1.0f);
  auto costType = options_->get<std::string>("cost-type", "ce-mean");
  // The default "ce-mean" is itself refused, so cost-type has to be set explicitly.
  INPUT_ERROR_IF(costType != "ce-rescore",
                 "Cost type '{}' is not supported for scoring; use ce-rescore", costType);
  options_->get<bool>("unlikelihood-loss", false);
  INPUT_ERROR_IF(!inference && options_->hasAndNotEmpty("data-weighting"),
                 "Data weighting is not supported for scoring");
  options_->get<std::string>("multi-loss-type", "sum");
  options_->get<std::string>("guided-alignment", "none");
}

void Rescorer::load(Ptr<ExpressionGraph> graph, const std::string& modelFile) {
  graph->loadParameters(io::loadItems(modelFile), "", modelFile);
  // The parameters must be in the graph by now, since the Transformer constructor looks them up.
  model_ = std::make_shared<models::Transformer>(options_, graph, "");
  graph_ = graph;
}

void Rescorer::share(Ptr<ExpressionGraph> graph, const Rescorer& loaded) {
  ABORT_IF(!loaded.model_, "Rescorer::share needs a loaded rescorer");
  graph->shareParametersOf(*loaded.graph_);
  // Both rescorers now use one Transformer, which keeps its own pointer to the graph it was loaded
  // from.
  model_ = loaded.model_;
  graph_ = graph;
}

Ptr<RationalLoss> Rescorer::build(Ptr<ExpressionGraph> graph, Ptr<data::CorpusBatch> batch) {
  ABORT_IF(graph != graph_, "Rescorer::build needs the graph the rescorer is bound to");
  graph->clear();
  auto losses = New<std::vector<float>>();
  auto counts = New<std::vector<float>>();
  const models::Transformer* model = model_.get();
  // The batch and both result vectors are captured as shared pointers and outlive this call, but
  // the model is a raw pointer: a rescorer must still hold it when the function runs. Until then
  // the returned loss refers to empty vectors.
  graph->enqueue([model, batch, losses, counts] { model->crossEntropy(*batch, *losses, *counts); });
  return New<RationalLoss>(losses, counts);
}

}  // namespace marian
