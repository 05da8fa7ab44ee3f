// Loading speech model directories of realistic size. Each benchmark
// reports the process's peak resident memory while loading (peak_rss_mb),
// its resident memory with the models loaded (loaded_rss_mb) and the resident
// memory loading starts from (start_rss_mb, below which the peak cannot go).
//
// BM_LoadSpeechModelDirectory: 200000 words, bigram and trigram models over
// them, a 512-Gaussian i-vector extractor and a network of about 20 million
// parameters, read with the engine's readers in the engine's load order.
// BM_EngineStartUp: the engine's whole start-up (every model loaded, the
// objects built from them, freed heap handed back) on the realistic TDNN-F
// directory of the stream benchmark.

#include <benchmark/benchmark.h>
#include <fst/fstlib.h>
#include <filesystem>
#include <memory>
#include <string>

#include "free_heap.h"
#include "gmm/diag-gmm.h"
#include "hmm/transition-model.h"
#include "io.h"
#include "ivector/ivector-extractor.h"
#include "lm/const-arpa-lm.h"
#include "loaded_models.h"
#include "matrix/kaldi-matrix.h"
#include "model_writers.h"
#include "nnet3/am-nnet-simple.h"
#include "peak_memory.h"
#include "realistic_tdnnf_model.h"
#include "tree/context-dep.h"

namespace {

constexpr int kNumWords = 200000;

// Writes the directory once per process.
const std::string &ModelRoot() {
  static const std::string root = [] {
    std::string path =
        (std::filesystem::temp_directory_path() / "speech_model_load_benchmark").string();
    std::filesystem::remove_all(path);
    speech_model::WriteOptions options;
    options.root = path;
    speech_model::WriteSpeechModel(speech_model::SpeechModelSpec::Realistic(kNumWords), options);
    return path;
  }();
  return root;
}

template <class Object>
void ReadModelFile(const std::string &path, Object *object) {
  bool binary = false;
  std::unique_ptr<std::istream> stream = speech_engine::KaldiFileStream(path, &binary);
  object->Read(*stream, binary);
}

void BM_LoadSpeechModelDirectory(benchmark::State &state) {
  const std::string export_dir = ModelRoot() + "/export/";
  orvane_testing::ResetPeakResidentMemory();
  const double start = orvane_testing::ResidentMegabytes();
  double loaded = 0;
  for (auto _ : state) {
    kaldi::Matrix<kaldi::BaseFloat> lda;
    kaldi::Matrix<double> cmvn;
    kaldi::DiagGmm ubm;
    kaldi::IvectorExtractor extractor;
    kaldi::TransitionModel transition_model;
    kaldi::ConstArpaLm decoding_lm, final_lm;
    kaldi::ContextDependency tree;
    std::vector<kaldi::int32> disambig;
    speech_engine::ReadIntegerFile(export_dir + "nonterm_phones_offset.int");
    ReadModelFile(export_dir + "ivector_extractor/final.mat", &lda);
    ReadModelFile(export_dir + "ivector_extractor/global_cmvn.stats", &cmvn);
    ReadModelFile(export_dir + "ivector_extractor/final.dubm", &ubm);
    ReadModelFile(export_dir + "ivector_extractor/final.ie", &extractor);
    kaldi::nnet3::AmNnetSimple acoustic_model;
    {
      bool binary = false;
      std::unique_ptr<std::istream> stream =
          speech_engine::KaldiFileStream(export_dir + "final.mdl", &binary);
      transition_model.Read(*stream, binary);
      acoustic_model.Read(*stream, binary);
    }
    auto hclg = speech_engine::ReadConstFstFile(export_dir + "graph/HCLG.fst");
    bool ignored;
    auto words_stream = speech_engine::KaldiFileStream(export_dir + "graph/words.txt", &ignored);
    std::unique_ptr<fst::SymbolTable> words(
        fst::SymbolTable::ReadText(*words_stream, "words.txt", fst::SymbolTableTextOptions(false)));
    ReadModelFile(export_dir + "lang/const_arpa", &decoding_lm);
    ReadModelFile(export_dir + "lang/final_const_arpa", &final_lm);
    ReadModelFile(export_dir + "tree", &tree);
    speech_engine::ReadIntegerVectorFile(export_dir + "graph/phones/disambig.int", &disambig);
    benchmark::DoNotOptimize(words->NumSymbols() + hclg->NumStates());
    loaded = orvane_testing::ResidentMegabytes();
  }
  state.counters["peak_rss_mb"] = orvane_testing::PeakResidentMegabytes();
  state.counters["loaded_rss_mb"] = loaded;
  state.counters["start_rss_mb"] = start;
}
BENCHMARK(BM_LoadSpeechModelDirectory)->Unit(benchmark::kMillisecond);

void BM_EngineStartUp(benchmark::State &state) {
  const std::string &root = speech_load::RealisticTdnnfModelRoot();
  orvane_testing::ResetPeakResidentMemory();
  const double start = orvane_testing::ResidentMegabytes();
  double loaded = 0;
  for (auto _ : state) {
    speech_engine::LoadedModels models;
    if (!speech_engine::LoadModels(root, &models))
      state.SkipWithError("the word list is unreadable");
    speech_engine::ReleaseFreeHeap();
    loaded = orvane_testing::ResidentMegabytes();
  }
  state.counters["peak_rss_mb"] = orvane_testing::PeakResidentMegabytes();
  state.counters["loaded_rss_mb"] = loaded;
  state.counters["start_rss_mb"] = start;
}
BENCHMARK(BM_EngineStartUp)->Unit(benchmark::kMillisecond);

}  // namespace
