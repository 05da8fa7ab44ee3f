#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/cancellation.h"
#include "common/config.h"
#include "common/definitions.h"
#include "common/options.h"
#include "common/threadpool.h"
#include "common/types.h"
#include "common/utils.h"
#include "data/batch_generator.h"
#include "data/text_input.h"
#include "data/vocab.h"
#include "graph/expression_graph.h"
#include "models/model_task.h"
#include "translator/output_printer.h"
#include "translator/scorers.h"

namespace marian {

// Translates texts with the models of an option set: one graph and one
// worker per device, all reading one copy of the models.
template <class Search>
class TranslateService : public StoppableServiceTask {
public:
  // Takes a private copy of the options (setting "inference" true and
  // "shuffle" "none"), loads the vocabularies (source i limited by
  // "dim-vocabs"[i], the target unlimited) and the models on every device,
  // building each model so that its architecture and parameters are checked
  // now. Unusable options or files throw marian::InputError or
  // std::runtime_error.
  explicit TranslateService(Ptr<Options> options) : options_(New<Options>(options->clone())) {
    options_->set("inference", true);
    options_->set("shuffle", "none");

    auto vocabPaths = options_->get<std::vector<std::string>>("vocabs");
    auto maxVocabs = options_->get<std::vector<int>>("dim-vocabs");
    INPUT_ERROR_IF(vocabPaths.size() < 2, "Option 'vocabs' needs a source and a target vocabulary");
    INPUT_ERROR_IF(maxVocabs.size() + 1 < vocabPaths.size(),
                   "Option 'dim-vocabs' lists {} sizes for {} source vocabularies",
                   maxVocabs.size(), vocabPaths.size() - 1);
    for (size_t i = 0; i + 1 < vocabPaths.size(); ++i) {
      auto vocab = New<Vocab>(options_, i);
      vocab->load(vocabPaths[i], maxVocabs[i]);
      srcVocabs_.push_back(vocab);
    }
    trgVocab_ = New<Vocab>(options_, vocabPaths.size() - 1);
    trgVocab_->load(vocabPaths.back());
    INPUT_ERROR_IF(options_->hasAndNotEmpty("shortlist"), "Lexical shortlists are not supported");

    auto devices = Config::getDevices(options_);
    INPUT_ERROR_IF(devices.empty(), "No devices to translate on; set cpu-threads");
    auto precision = options_->get<std::vector<std::string>>("precision", {"float32"});
    for (auto device : devices) {
      auto graph = New<ExpressionGraph>(true);
      graph->setDefaultElementType(typeFromString(precision.at(0)));
      graph->setDevice(device);
      graph->getBackend()->setClip(options_->get<float>("clip-gemm"));
      graph->getBackend()->setOptimized(options_->get<bool>("optimize"));
      graph->reserveWorkspaceMB(options_->get<size_t>("workspace"));
      graphs_.push_back(graph);
    }
    // The models are read and built once, on the first graph; the others
    // read the same parameters and the workers share the built models.
    scorers_ = createScorers(options_);
    for (auto& scorer : scorers_) {
      scorer->init(graphs_.front());
      scorer->model();
    }
    for (size_t i = 1; i < graphs_.size(); ++i) graphs_[i]->shareParametersOf(*graphs_.front());
    INPUT_ERROR_IF(options_->get<bool>("output-sampling", false),
                   "Output sampling is not supported");
  }

  using StoppableServiceTask::run;

  // Translates every line of `input` (ids 0, 1, ... in line order) and
  // returns per line the n-best block ("n-best" true) or the best
  // translation, joined by line feeds with none after the last. Polls
  // `shouldStop` before each output position of the search; once it returns
  // true, the batches not yet searched are skipped and WorkStopped is thrown.
  std::string run(const std::string& input, const ShouldStop& shouldStop) override {
    auto corpus = New<data::TextInput>(std::vector<std::string>({input}), srcVocabs_, options_);
    data::BatchGenerator<data::TextInput> batchGenerator(corpus, options_);
    OutputPrinter printer(options_, trgVocab_);
    std::map<size_t, std::pair<std::string, std::string>> results;  // id -> (best, n-best)
    std::mutex resultsMutex;
    std::map<std::thread::id, size_t> graphOfWorker;
    // Set once a search has stopped: the workers skip the batches still queued.
    std::atomic<bool> stopped{false};

    batchGenerator.prepare();
    {
      ThreadPool pool(graphs_.size(), graphs_.size());
      for (auto batch : batchGenerator) {
        if (stopped) break;
        pool.enqueue([&, batch] {
          if (stopped) return;
          size_t device;
          {
            std::lock_guard<std::mutex> lock(resultsMutex);
            device = graphOfWorker.emplace(std::this_thread::get_id(), graphOfWorker.size())
                         .first->second;
          }
          Search search(options_, scorers_, trgVocab_->getEosId(), trgVocab_->getUnkId());
          Histories histories;
          try {
            histories = search.search(graphs_[device], batch, shouldStop);
          } catch (const WorkStopped&) {
            // The pool ends the process on an exception; the caller throws.
            stopped = true;
            return;
          }
          for (const auto& history : histories) {
            std::ostringstream best1, bestn;
            printer.print(history, best1, bestn);
            LOG(info, "Best translation {} : {}", history->getLineNum(), best1.str());
            std::lock_guard<std::mutex> lock(resultsMutex);
            results[history->getLineNum()] = {best1.str(), bestn.str()};
          }
        });
      }
    }
    if (stopped) throw WorkStopped();

    bool nbest = options_->get<bool>("n-best");
    std::vector<std::string> translations(results.empty() ? 0 : results.rbegin()->first + 1);
    for (const auto& result : results)
      translations[result.first] = nbest ? result.second.second : result.second.first;
    return utils::join(translations, "\n");
  }

private:
  Ptr<Options> options_;
  std::vector<Ptr<ExpressionGraph>> graphs_;
  std::vector<Ptr<Scorer>> scorers_;  // built on graphs_[0], shared by all
  std::vector<Ptr<Vocab>> srcVocabs_;
  Ptr<Vocab> trgVocab_;
};

}  // namespace marian
