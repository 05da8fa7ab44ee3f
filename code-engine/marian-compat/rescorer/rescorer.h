#pragma once

#include <memory>
#include <string>

#include "common/definitions.h"
#include "common/options.h"
#include "data/corpus_base.h"
#include "graph/expression_graph.h"
#include "layers/loss.h"
#include "models/transformer.h"

namespace marian {

// Scores (source, target) batches with one model: per sample the summed
// cross-entropy of the target words, end of sentence included ("ce-rescore").
// The option set must hold every model option; the model file's own
// configuration is not merged.
class Rescorer {
public:
  // Reads "type" and the cost options; "cost-type" must be "ce-rescore".
  // Unusable options throw marian::InputError.
  explicit Rescorer(Ptr<Options> options);

  // Loads the model file's parameters into `graph` and builds the model on
  // them; unusable files, architecture options or parameters throw
  // marian::InputError or std::runtime_error.
  void load(Ptr<ExpressionGraph> graph, const std::string& modelFile);
  // Binds this rescorer to `graph`, which is made to share the parameters of
  // the graph `loaded` was loaded into, and to `loaded`'s built model: no
  // copy is made. Both may then score at once on their own graphs.
  // REQUIRES: `loaded` was loaded.
  void share(Ptr<ExpressionGraph> graph, const Rescorer& loaded);

  // Queues the loss of `batch` on the graph; its values are there after
  // graph->forward(). REQUIRES: `graph` is the graph given to load() or
  // share().
  Ptr<RationalLoss> build(Ptr<ExpressionGraph> graph, Ptr<data::CorpusBatch> batch);

private:
  Ptr<Options> options_;
  Ptr<ExpressionGraph> graph_;
  std::shared_ptr<const models::Transformer> model_;  // read-only
};

}  // namespace marian
