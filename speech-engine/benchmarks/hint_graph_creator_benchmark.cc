// Hint graph compilation time for 1, 10 and 100 hint words against the
// reference model directory (78 phones, left-biphone tree, 390 transition
// states); half of the words (rounded up) are not in the lexicon and go
// through the grapheme-to-phoneme model of the decoder tests.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/kaldi-error.h"
#include "compile_graph.h"
#include "io.h"

namespace {

// The directory macros are string literals supplied by the build and are joined with the path
// behind them at compile time.
const std::string kModelRoot = ORVANE_SHARED_DIR "/fixtures/kaldi-generated/model";
const std::string kG2pModel = ORVANE_SOURCE_DIR "/speech-engine/tests/g2p/model.fst";

// Loading order matters: the transition model and the tree are read before the creator is built
// from them. The creator is also declared after them and the converter, so it is destroyed first.
struct Models {
  Models() : converter(kG2pModel) {
    bool binary = false;
    std::unique_ptr<std::istream> model =
        speech_engine::KaldiFileStream(kModelRoot + "/export/final.mdl", &binary);
    trans_model.Read(*model, binary);
    std::unique_ptr<std::istream> tree =
        speech_engine::KaldiFileStream(kModelRoot + "/export/tree", &binary);
    context_tree.Read(*tree, binary);
    std::vector<kaldi::int32> disambig;
    speech_engine::ReadIntegerVectorFile(kModelRoot + "/export/graph/phones/disambig.int",
                                         &disambig);
    const std::string lang = kModelRoot + "/export/lang/";
    creator = std::make_unique<speech_engine::HintGraphCreator>(
        converter, trans_model, context_tree, disambig, 55, 6.9f,
        speech_engine::ReadIntegerFile(kModelRoot + "/export/nonterm_phones_offset.int"),
        lang + "lexicon.txt", lang + "phones.txt", lang + "phones/left_context_phones.int");

    std::ifstream lexicon(lang + "lexicon.txt");
    std::string word, rest;
    std::set<std::string> seen;
    // Reads the word and discards its pronunciation with the rest of the line. A word listed with
    // several pronunciations is kept once, and entries starting with '!' or '<' are skipped.
    while (lexicon >> word && std::getline(lexicon, rest))
      if (word[0] != '!' && word[0] != '<' && seen.insert(word).second)
        lexicon_words.push_back(word);
    // Letter strings the grapheme model spells with phones of the model,
    // one per pronunciation.
    std::set<std::string> pronunciations;
    // The list grows while it is walked, which yields strings by length: "" gives a, c, d, then
    // "a" gives aa, ac, ad. Access is by index because push_back may move the elements.
    std::vector<std::string> candidates{""};
    for (size_t i = 0; i < candidates.size() && g2p_words.size() < 60; i++) {
      for (char letter : {'a', 'c', 'd'}) {
        std::string candidate = candidates[i] + letter;
        candidates.push_back(candidate);
        std::string phones = converter.CharactersToPhonemes(candidate);
        // The insert stands last so that only a candidate passing the other tests claims its
        // pronunciation. Single letters are not kept but are still extended.
        if (candidate.size() >= 2 && !phones.empty() && phones.find('B') == std::string::npos &&
            pronunciations.insert(phones).second)
          g2p_words.push_back(candidate);
      }
    }
  }

  // For 1, 10 and 100 words the split is 1 + 0, 5 + 5 and 50 + 50. Precondition: each list holds
  // at least its share, so the limit of 60 above must stay at 50 or more.
  std::vector<std::string> HintWords(size_t count) const {
    size_t from_g2p = (count + 1) / 2;
    std::vector<std::string> words(g2p_words.begin(), g2p_words.begin() + from_g2p);
    words.insert(words.end(), lexicon_words.begin(), lexicon_words.begin() + (count - from_g2p));
    std::sort(words.begin(), words.end());
    return words;
  }

  speech_engine::PhonemeConverter converter;
  kaldi::TransitionModel trans_model;
  kaldi::ContextDependency context_tree;
  std::unique_ptr<speech_engine::HintGraphCreator> creator;
  std::vector<std::string> lexicon_words, g2p_words;
};

// Built on the first call and then shared by all runs; it is never deleted, so no teardown happens
// at exit.
const Models &SharedModels() {
  static const Models *models = new Models;
  return *models;
}

void BM_Create(benchmark::State &state) {
  // Compilation logs one line per graph.
  kaldi::SetLogHandler([](const kaldi::LogMessageEnvelope &, const char *) {});
  // Fetched ahead of the timed loop, which keeps loading the model and searching for words out of
  // the measurement.
  const Models &models = SharedModels();
  std::vector<std::string> words = models.HintWords(static_cast<size_t>(state.range(0)));
  if (words.size() != static_cast<size_t>(state.range(0))) {
    state.SkipWithError("not enough hint words");
    return;
  }
  // Declared outside the loop because each graph is released at the end of its iteration, while
  // the count is reported afterwards.
  size_t num_states = 0;
  for (auto _ : state) {
    std::shared_ptr<const fst::ConstFst<fst::StdArc>> graph = models.creator->Create(words);
    num_states = graph->NumStates();
    benchmark::DoNotOptimize(graph);
  }
  state.counters["graph_states"] = static_cast<double>(num_states);
}
BENCHMARK(BM_Create)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
