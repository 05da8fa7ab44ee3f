// Decoding speed on a random graph of realistic size, and the cost of one
// deep copy (a checkpoint) after 1, 5 and 10 seconds of audio.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "decoder-ext/decoder/decoder-test-util.h"
#include "decoder-ext/decoder/lattice-faster-online-decoder.h"

namespace kaldi {
namespace {

typedef fst::ConstFst<fst::StdArc> Graph;
typedef LatticeFasterOnlineDecoderTpl<Graph> Decoder;

// Tells how many tokens the search holds.
class CountingDecoder : public Decoder {
 public:
  using Decoder::Decoder;
  int32 NumTokens() const { return num_toks_; }
};

const int kNumStates = 600000;  // about 2.7 million arcs
const int kNumTids = 4000;
const int kFramesPerSecond = 33;  // 10 ms frames, subsampled by 3

// Shaped like a compiled decoding graph: each state has a self-loop and a
// few forward transitions, a share of them carrying words, and some
// epsilon arcs (language-model backoff) to later states.
const Graph &BenchmarkGraph() {
  static const Graph *graph = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> cost(0.0f, 5.0f);
    fst::VectorFst<fst::StdArc> g;
    g.ReserveStates(kNumStates);
    for (int s = 0; s < kNumStates; s++) g.AddState();
    g.SetStart(0);
    for (int s = 0; s < kNumStates; s++) {
      int tid = 1 + static_cast<int>(rng() % kNumTids);
      g.AddArc(s, fst::StdArc(tid, 0, 0.7f, s));
      for (int a = 0; a < 3; a++) {
        int next = rng() % 8 == 0 ? static_cast<int>(rng() % kNumStates)
                                  : (s + 1 + static_cast<int>(rng() % 50)) % kNumStates;
        int word = rng() % 10 == 0 ? 1 + static_cast<int>(rng() % 5000) : 0;
        g.AddArc(s, fst::StdArc(1 + static_cast<int>(rng() % kNumTids), word, cost(rng), next));
      }
      if (rng() % 20 == 0 && s + 1 < kNumStates)
        g.AddArc(s, fst::StdArc(0, 0, cost(rng),
                                s + 1 + static_cast<int>(rng() % 1000) % (kNumStates - s - 1)));
      if (rng() % 50 == 0) g.SetFinal(s, cost(rng));
    }
    return new Graph(g);
  }();
  return *graph;
}

// Network-like scores: one value per pdf, spread like real acoustic model
// outputs (a standard deviation of 10), shared by the transition ids of
// each pdf.
std::vector<std::vector<BaseFloat> > BenchmarkLoglikes(int seed, int num_frames) {
  const int num_pdfs = 2000;
  std::mt19937 rng(seed);
  std::normal_distribution<float> score(0.0f, 3.0f);
  std::vector<std::vector<BaseFloat> > table(num_frames, std::vector<BaseFloat>(kNumTids + 1));
  std::vector<float> pdf_scores(num_pdfs);
  for (auto &row : table) {
    for (float &p : pdf_scores) p = score(rng);
    for (int t = 1; t <= kNumTids; t++) row[t] = pdf_scores[t % num_pdfs];
  }
  return table;
}

LatticeFasterDecoderConfig BenchmarkConfig() {
  LatticeFasterDecoderConfig config;
  config.beam = 15;
  config.max_active = 7000;
  config.min_active = 200;
  config.lattice_beam = 8;
  return config;
}

void BM_DecodeFrames(benchmark::State &state) {
  const Graph &graph = BenchmarkGraph();
  const int num_frames = 10 * kFramesPerSecond;
  TableDecodable decodable(BenchmarkLoglikes(3, num_frames));
  int32 tokens = 0;
  for (auto _ : state) {
    CountingDecoder decoder(graph, BenchmarkConfig());
    decoder.InitDecoding();
    decoder.AdvanceDecoding(&decodable);
    tokens = decoder.NumTokens();
  }
  state.counters["tokens_per_frame"] = static_cast<double>(tokens) / num_frames;
  state.counters["frames_per_second"] = benchmark::Counter(
      static_cast<double>(num_frames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFrames)->Unit(benchmark::kMillisecond);

void BM_CheckpointCopy(benchmark::State &state) {
  const Graph &graph = BenchmarkGraph();
  const int num_frames = static_cast<int>(state.range(0)) * kFramesPerSecond;
  TableDecodable decodable(BenchmarkLoglikes(5, num_frames));
  CountingDecoder decoder(graph, BenchmarkConfig());
  decoder.InitDecoding();
  decoder.AdvanceDecoding(&decodable);
  for (auto _ : state) {
    Decoder copy(decoder);
    benchmark::DoNotOptimize(copy.NumFramesDecoded());
  }
  state.SetLabel(std::to_string(state.range(0)) + " s of audio");
  state.counters["tokens"] = decoder.NumTokens();
}
BENCHMARK(BM_CheckpointCopy)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kaldi
