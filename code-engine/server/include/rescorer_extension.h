#ifndef CODE_ENGINE_RESCORER_EXTENSION_H_
#define CODE_ENGINE_RESCORER_EXTENSION_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/cancellation.h"
#include "common/config.h"
#include "common/definitions.h"
#include "common/logging.h"
#include "common/options.h"
#include "common/threadpool.h"
#include "common/types.h"
#include "data/batch_generator.h"
#include "data/vocab.h"
#include "graph/expression_graph.h"
#include "models/model_task.h"
#include "text_nbest_input.h"

// Scores candidate outputs against their inputs with one loaded model kind
// (instantiated over marian::Rescorer): one inference graph per device, all
// reading one copy of the model. A score is minus the summed cross-entropy of the
// candidate's words, end-of-sentence included.
template <class Model>
class RescoreService : public marian::ModelServiceTask {
 public:
  // Keeps and shares `options`, in which it sets "n-best" and "inference"
  // true, "shuffle" "none" and "cost-type" "ce-rescore". Loads the
  // vocabularies of "vocabs" (limited by "dim-vocabs"), builds the graphs of
  // the devices and loads "model" once, shared by every graph. Unusable
  // options or files throw (marian::InputError, std::runtime_error).
  explicit RescoreService(marian::Ptr<marian::Options> options) : options_(options) {
    using namespace marian;
    auto vocabPaths = options_->get<std::vector<std::string>>("vocabs");
    auto maxVocabs = options_->get<std::vector<int>>("dim-vocabs");
    INPUT_ERROR_IF(maxVocabs.size() < vocabPaths.size(),
                   "Option 'dim-vocabs' lists {} sizes for {} vocabularies", maxVocabs.size(),
                   vocabPaths.size());
    for (size_t i = 0; i < vocabPaths.size(); ++i) {
      auto vocab = New<Vocab>(options_, i);
      vocab->load(vocabPaths[i], maxVocabs[i]);
      vocabularies_.push_back(vocab);
    }

    options_->set("n-best", true, "inference", true, "shuffle", "none", "cost-type", "ce-rescore");

    auto precision = options_->get<std::vector<std::string>>("precision", {"float32"});
    INPUT_ERROR_IF(precision.empty(), "Option 'precision' names no type");
    for (auto device : Config::getDevices(options_, 0, 1)) {
      auto graph = New<ExpressionGraph>(true);
      graph->setDefaultElementType(typeFromString(precision.front()));
      graph->setDevice(device);
      graph->reserveWorkspaceMB(options_->get<size_t>("workspace"));
      graphs_.push_back(graph);
    }

    INPUT_ERROR_IF(graphs_.empty(), "No devices to score on; set cpu-threads");
    // The model is read and built once, on the first graph; the others
    // share its parameters and the built model.
    models_.push_back(New<Model>(options_));
    models_.front()->load(graphs_.front(), options_->get<std::string>("model"));
    for (size_t j = 1; j < graphs_.size(); ++j) {
      models_.push_back(New<Model>(options_));
      models_.back()->share(graphs_[j], *models_.front());
    }
  }

  // Not used by the engine: scoring needs two texts. Returns the empty text.
  std::string run(const std::string&) override { return ""; }

  // Scores every pair of `source` (one input sentence per line) and `nbest`
  // (one candidate per line, in the n-best input's format). Maps the 0-based
  // line number of each n-best line to its score; a line skipped for length
  // has no entry. Polls `should_stop` before each batch; once it returns
  // true, the batches not yet scored are skipped and marian::WorkStopped is
  // thrown. One call at a time.
  std::map<int64_t, float> run_rescore(const std::string& source, const std::string& nbest,
                                       const marian::ShouldStop& should_stop = {}) {
    using namespace marian;
    auto input =
        New<data::TextNBestInput>(std::vector<std::string>{source, nbest}, vocabularies_, options_);
    data::BatchGenerator<data::TextNBestInput> batches(input, options_);
    batches.prepare();

    std::map<int64_t, float> scores;
    std::map<std::thread::id, size_t> copyOfWorker;  // each worker keeps one graph and model
    std::mutex mutex;                                // guards both maps
    std::atomic<bool> stopped{false};                // set once asked: queued batches are skipped
    {
      ThreadPool pool(graphs_.size(), graphs_.size());
      for (auto batch : batches) {
        if (stopped) break;
        pool.enqueue([&, batch] {
          if (stopped || stopRequested(should_stop)) {
            stopped = true;
            return;
          }
          size_t j;
          {
            std::lock_guard<std::mutex> lock(mutex);
            j = copyOfWorker.emplace(std::this_thread::get_id(), copyOfWorker.size()).first->second;
          }
          auto loss = models_[j]->build(graphs_[j], batch);
          graphs_[j]->forward();
          std::vector<float> costs;
          loss->loss(costs);
          const auto& ids = batch->getSentenceIds();
          std::lock_guard<std::mutex> lock(mutex);
          for (size_t i = 0; i < ids.size() && i < costs.size(); ++i)
            scores.emplace((int64_t)ids[i], -costs[i]);
        });
      }
    }  // the pool finishes every queued batch before it goes
    if (stopped) throw WorkStopped();
    return scores;
  }

 private:
  marian::Ptr<marian::Options> options_;
  std::vector<marian::Ptr<marian::ExpressionGraph>> graphs_;
  std::vector<marian::Ptr<Model>> models_;
  std::vector<marian::Ptr<marian::Vocab>> vocabularies_;
};

#endif  // CODE_ENGINE_RESCORER_EXTENSION_H_
