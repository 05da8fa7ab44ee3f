// Rescoring and n-best of a lattice of about 10 s of speech (a few thousand
// arcs, several alignments per word) with language models of 100000
// n-grams: one rescoring alone, and the whole reply (decoding model out,
// final model in, 32 best paths, each split once more).
#include <benchmark/benchmark.h>

#include <fst/fstlib.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "alternatives.h"
#include "lm/const-arpa-lm-builder.h"
#include "rescorer.h"

namespace {

// Builds two random trigram models and one random lattice, then times a single rescoring and a
// complete reply on them. Word ids are laid out in one sequence: 1 to 2000 are words, 2001 and
// 2002 the sentence marks, 2003 the hint label, and hint words start at 2004. The language models,
// the lattice and the symbol table all rely on this layout. Both benchmarks share one lazily built
// setup, whose cost stays outside the timed loops.
constexpr int kVocabulary = 2000;  // word ids 1..2000; <s> and </s> after them
constexpr int kBos = kVocabulary + 1, kEos = kVocabulary + 2, kHintLabel = kVocabulary + 3;
constexpr int kFirstHintWordId = kVocabulary + 4;

// A random trigram model: every word as a unigram, 48000 bigrams and 50000
// trigrams, the trigrams extending stored bigrams.
kaldi::ConstArpaLm RandomLm(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> word(1, kVocabulary + 2);
  std::uniform_real_distribution<double> logprob(-4.0, -0.5), backoff(-1.0, -0.1);
  std::set<std::pair<int, int> > bigrams;
  while (bigrams.size() < 48000) {
    int a = word(rng), b = word(rng);
    // Nothing may follow the end mark and nothing may precede the start mark. The set drops
    // duplicates, so the loop runs until 48000 distinct pairs exist.
    if (a != kEos && b != kBos) bigrams.insert({a, b});
  }
  std::vector<std::pair<int, int> > bigram_list(bigrams.begin(), bigrams.end());
  std::set<std::vector<int> > trigrams;
  std::uniform_int_distribution<size_t> pick(0, bigram_list.size() - 1);
  while (trigrams.size() < 50000) {
    const std::pair<int, int> &ab = bigram_list[pick(rng)];
    int c = word(rng);
    // The first two words come from a stored bigram, so each trigram has its prefix in the model,
    // and the first word cannot be the end mark.
    if (ab.second != kEos && c != kBos) trigrams.insert({ab.first, ab.second, c});
  }
  std::ostringstream arpa;
  // The counts in the header must equal the lines written below; the unigrams number 2003 because
  // the sentence marks and the hint label are included.
  arpa << "\\data\\\nngram 1=" << kVocabulary + 3 << "\nngram 2=" << bigrams.size()
       << "\nngram 3=" << trigrams.size() << "\n\n\\1-grams:\n";
  for (int w = 1; w <= kVocabulary + 3; w++)
    arpa << (w == kBos ? -99.0 : logprob(rng)) << ' ' << w << ' ' << backoff(rng) << '\n';
  arpa << "\n\\2-grams:\n";
  for (const auto &ab : bigrams)
    arpa << logprob(rng) << ' ' << ab.first << ' ' << ab.second << ' ' << backoff(rng) << '\n';
  arpa << "\n\\3-grams:\n";
  for (const auto &abc : trigrams)
    arpa << logprob(rng) << ' ' << abc[0] << ' ' << abc[1] << ' ' << abc[2] << '\n';
  arpa << "\\end\\\n";
  kaldi::ArpaParseOptions options;
  options.bos_symbol = kBos;
  options.eos_symbol = kEos;
  std::istringstream in(arpa.str());
  return kaldi::BuildConstArpaLmFromArpa(options, in);
}

// 30 word slots, each with 4 candidate words of 2 alignments of 10
// transition ids: 30 x 4 x 2 x 10 = 2400 arcs.
kaldi::Lattice RandomLattice() {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> word(1, kVocabulary), tid(1, 3000);
  std::uniform_real_distribution<float> graph(0.0F, 3.0F), acoustic(-30.0F, -5.0F);
  kaldi::Lattice lat;
  int slot_start = lat.AddState();
  lat.SetStart(slot_start);
  for (int slot = 0; slot < 30; slot++) {
    int slot_end = lat.AddState();
    for (int candidate = 0; candidate < 4; candidate++) {
      // Drawn once per candidate, so both alignments carry the same word and differ in transition
      // ids and costs.
      int w = word(rng);
      for (int alignment = 0; alignment < 2; alignment++) {
        int s = slot_start;
        for (int k = 0; k < 10; k++) {
          // The tenth arc joins the slot's shared end state, while the others open a new state. As
          // slot_end was added before these inner states, state ids are not in topological order.
          int t = k == 9 ? slot_end : lat.AddState();
          // Only the first arc of an alignment has the word and a graph cost; the rest have label
          // 0. Dividing by 10 spreads the acoustic cost, so a whole alignment sums to between -30
          // and -5.
          lat.AddArc(s,
                     kaldi::LatticeArc(
                         tid(rng), k == 0 ? w : 0,
                         kaldi::LatticeWeight(k == 0 ? graph(rng) : 0.0F, acoustic(rng) / 10), t));
          s = t;
        }
      }
    }
    slot_start = slot_end;
  }
  lat.SetFinal(slot_start, kaldi::LatticeWeight::One());
  return lat;
}

// Members are initialized in the order of their declaration, so the language models must stay
// above the rescorers built from them.
struct Setup {
  kaldi::ConstArpaLm decoding_lm = RandomLm(1), final_lm = RandomLm(2);
  speech_engine::Rescorer decoding{decoding_lm, kFirstHintWordId, kHintLabel, 6.9F};
  speech_engine::Rescorer final{final_lm, kFirstHintWordId, kHintLabel, 6.9F};
  kaldi::Lattice lattice = RandomLattice();
  fst::SymbolTable words;
  std::vector<std::string> hints;
  std::string spell_suffix = "(spell)";
  Setup() {
    // Covers ids 0 to 2003, every id below the first hint word; the hint list itself stays empty.
    for (int w = 0; w < kFirstHintWordId; w++) words.AddSymbol("w" + std::to_string(w), w);
  }
};

// Built on the first call and then shared, so a change made through the reference would carry over
// into the other benchmark.
Setup &TheSetup() {
  static Setup setup;
  return setup;
}

void BM_ScaleLanguageModelScore(benchmark::State &state) {
  Setup &setup = TheSetup();
  for (auto _ : state) {
    std::optional<kaldi::Lattice> rescored =
        setup.decoding.ScaleLanguageModelScore(setup.lattice, -1.0F);
    benchmark::DoNotOptimize(rescored);
  }
  // Should read 2400, the size worked out for the lattice above.
  state.counters["arcs"] = static_cast<double>(fst::CountArcs(setup.lattice));
}
BENCHMARK(BM_ScaleLanguageModelScore)->Unit(benchmark::kMillisecond);

void BM_AlternativesReply(benchmark::State &state) {
  Setup &setup = TheSetup();
  speech_engine::AlternativesSources sources{setup.decoding,   setup.final, setup.words,
                                             kFirstHintWordId, setup.hints, setup.spell_suffix};
  size_t bytes = 0;
  // Each pass overwrites the size, so the counter shows the length of the last reply, not a sum.
  for (auto _ : state) bytes = speech_engine::AlternativesReply(sources, setup.lattice).size();
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AlternativesReply)->Unit(benchmark::kMillisecond);

}  // namespace
