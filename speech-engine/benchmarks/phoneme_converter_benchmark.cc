// Pronunciations per second for 10-letter words on a random model of
// realistic size: a back-off joint n-gram shape with 3000 history states,
// 26 letters plus 150 letter-pair clusters, 60 phonemes plus 90 phoneme
// pairs.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <fst/symbol-table.h>
#include <fst/vector-fst.h>

#include "phoneme_converter.h"

namespace {

// Times grapheme-to-phoneme conversion on a generated transducer. Two symbol tables are drawn
// first, arcs are then drawn over their ids, and the result goes through a temporary file because
// the converter is constructed from a path. The converter is built once, and the timed loop cycles
// through a fixed list of words. The generators have constant seeds, so repeated runs of one build
// measure the same model and words.
constexpr int kHistoryStates = 3000;
constexpr int kArcsPerHistory = 24;
constexpr int kLetters = 26;
constexpr int kLetterClusters = 150;
constexpr int kPhonemes = 60;
constexpr int kPhonemeClusters = 90;
constexpr int kWordLength = 10;

// Ids 0 to 2 go to the special symbols, plain symbols follow from 3, and clusters come last. With
// an empty prefix the names are letters counted from 'a', so plain must not exceed 26.
fst::SymbolTable MakeSymbols(std::mt19937 *random, int plain, int clusters,
                             const std::string &prefix) {
  fst::SymbolTable table;
  table.AddSymbol("<eps>");
  table.AddSymbol("|");
  table.AddSymbol("_");
  std::vector<std::string> names;
  for (int i = 0; i < plain; ++i) {
    names.push_back(prefix.empty() ? std::string(1, static_cast<char>('a' + i))
                                   : prefix + std::to_string(i));
    table.AddSymbol(names.back());
  }
  std::uniform_int_distribution<int> pick(0, plain - 1);
  // Adding a name that is already present does not grow the table, so the loop draws until enough
  // distinct pairs exist: 3 + 26 + 150 = 179 graphemes. It ends only if clusters is at most plain
  // squared.
  while (table.NumSymbols() < static_cast<size_t>(3 + plain + clusters)) {
    table.AddSymbol(names[pick(*random)] + "|" + names[pick(*random)]);
  }
  return table;
}

// Writes the random model to a temporary file and returns its path.
std::string WriteRandomModel() {
  std::mt19937 random(20261221);
  const fst::SymbolTable graphemes = MakeSymbols(&random, kLetters, kLetterClusters, "");
  const fst::SymbolTable phonemes = MakeSymbols(&random, kPhonemes, kPhonemeClusters, "P");
  const int grapheme_count = static_cast<int>(graphemes.NumSymbols());
  const int phoneme_count = static_cast<int>(phonemes.NumSymbols());
  // Starting at 3 keeps the special symbols off the input side; the phoneme range starts at 2, so
  // "_" can be an output.
  std::uniform_int_distribution<int> grapheme(3, grapheme_count - 1);
  std::uniform_int_distribution<int> phoneme(2, phoneme_count - 1);
  std::uniform_int_distribution<int> history(1, kHistoryStates);
  std::uniform_real_distribution<float> cost(0.5f, 8.0f);
  std::bernoulli_distribution is_final(0.3);

  fst::VectorFst<fst::StdArc> model;
  // This state gets id 0 and the history states 1 to 3000, which is the range that the history
  // distribution draws from.
  const int unigram = model.AddState();
  for (int s = 0; s < kHistoryStates; ++s) model.AddState();
  model.SetStart(unigram);
  model.SetFinal(unigram, cost(random));
  // The unigram state reads every grapheme, so every word has a path.
  for (int g = 3; g < grapheme_count; ++g) {
    for (int k = 0; k < 3; ++k) {
      model.AddArc(unigram, fst::StdArc(g, phoneme(random), cost(random), history(random)));
    }
  }
  for (int s = 1; s <= kHistoryStates; ++s) {
    for (int k = 0; k < kArcsPerHistory; ++k) {
      model.AddArc(s,
                   fst::StdArc(grapheme(random), phoneme(random), cost(random), history(random)));
    }
    // The epsilon arc lets a history state without an arc for the next letter, or one that is not
    // final, go on from the unigram state.
    model.AddArc(s, fst::StdArc(0, 0, cost(random), unigram));  // back-off
    if (is_final(random)) model.SetFinal(s, cost(random));
  }
  // The tables are stored with the model, so the written file carries the symbol names along with
  // the arcs.
  model.SetInputSymbols(&graphemes);
  model.SetOutputSymbols(&phonemes);
  // The process id keeps benchmarks running at the same time from overwriting each other's file.
  const std::string path = "/tmp/phoneme_converter_benchmark_" + std::to_string(getpid()) + ".fst";
  model.Write(path);
  return path;
}

std::vector<std::string> RandomWords(int count) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter(0, kLetters - 1);
  std::vector<std::string> words(count);
  for (std::string &word : words) {
    for (int i = 0; i < kWordLength; ++i) {
      word += static_cast<char>('a' + letter(random));
    }
  }
  return words;
}

void BM_CharactersToPhonemes(benchmark::State &state) {
  const std::string path = WriteRandomModel();
  const speech_engine::PhonemeConverter converter(path);
  std::remove(path.c_str());
  const std::vector<std::string> words = RandomWords(256);
  // Checked before timing starts, so that a model yielding nothing is reported as an error instead
  // of as a fast result.
  if (converter.CharactersToPhonemes(words[0]).empty()) {
    state.SkipWithError("the random model gives no pronunciation");
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(converter.CharactersToPhonemes(words[next++ % words.size()]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CharactersToPhonemes)->Unit(benchmark::kMicrosecond);

}  // namespace
