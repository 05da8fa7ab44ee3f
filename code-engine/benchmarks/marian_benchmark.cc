// Translation and rescoring speed on one worker:
//   BM_TranslateBase   beam 5, 100 sentences, random transformer-base weights
//                      (6+6 layers, width 512, 8 heads, FFN 2048, 32000 words)
//   BM_TranslateSmall  beam 5, the same 100 sentences, a small model
//   BM_Rescore         1000 sentence pairs on the small model
//   BM_Affine*         x · W + b for the decoder's product shapes (rows, k, n):
//                      OpenBLAS on the plain weights against the packed kernel
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <sstream>

#include "data/batch_generator.h"
#include "data/text_input.h"
#include "marian_model_writer.h"
#include "peak_memory.h"
#include "rescorer/rescorer.h"
#include "tensors/cpu/ops.h"
#include "tensors/cpu/packed_gemm.h"
#include "translator/beam_search.h"
#include "translator/translator.h"

namespace {

using namespace marian;

std::string readFile(const std::string& path) {
  // The stream iterators copy the bytes as they are, white space included. A file that can't be
  // opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A model directory under the build tree, written once per process.
std::string modelDirectory(const std::string& name, const code_engine_testing::ModelSpec& spec) {
  // The returned path ends in a slash because callers append bare file names such as "config.yml"
  // to it.
  std::string dir = std::string(ORVANE_BINARY_DIR) + "/benchmark-models-" + name;
  code_engine_testing::WriteModelDirectory(dir, spec);
  return dir + "/";
}

// The static local runs the lambda on the first call only, so the model is written once and later
// calls just return its path. Benchmarks call this before their timed loop, which keeps the
// writing out of the measurement.
const std::string& baseModel() {
  static const std::string dir = [] {
    code_engine_testing::ModelSpec spec;
    spec.vocab = 32000;
    spec.dimEmb = 512;
    spec.heads = 8;
    spec.dimFfn = 2048;
    spec.encDepth = 6;
    spec.decDepth = 6;
    return modelDirectory("base", spec);
  }();
  return dir;
}

// BM_TranslateSmall and BM_Rescore share this one directory. Both pass 1000 as the vocabulary size
// for their input text, so a change of spec.vocab must be carried over to them.
const std::string& smallModel() {
  static const std::string dir = [] {
    code_engine_testing::ModelSpec spec;
    spec.vocab = 1000;
    spec.dimEmb = 64;
    spec.heads = 4;
    spec.dimFfn = 256;
    spec.encDepth = 2;
    spec.decDepth = 2;
    return modelDirectory("small", spec);
  }();
  return dir;
}

// `count` lines of 4 to 15 random ids below `vocab`.
std::string sentences(size_t count, int vocab) {
  // The fixed seed gives the same text for the same arguments, so results of separate runs can be
  // compared.
  std::mt19937 engine(42);
  std::ostringstream text;
  for (size_t i = 0; i < count; ++i) {
    int length = 4 + (int)(engine() % 12);
    // Ids run from 2 to vocab - 1, so 0 and 1 never occur. `vocab` must be above 2, or the
    // remainder divides by zero.
    for (int k = 0; k < length; ++k) text << " " << 2 + engine() % (vocab - 2);
    text << (i + 1 < count ? "\n" : "");
  }
  return text.str();
}

// The YAML is joined as plain text, so config.yml and `overrides` must each end in a newline and
// `dir` in a slash. The vocabulary is listed twice, once for the source and once for the target
// side.
Ptr<Options> options(const std::string& dir, const std::string& overrides) {
  auto parsed = New<Options>();
  parsed->parse(readFile(dir + "config.yml") + overrides + "models: [" + dir +
                "model.npz]\nvocabs: [" + dir + "exposed_vocab.yml, " + dir +
                "exposed_vocab.yml]\n");
  return parsed;
}

// Also reports the peak resident memory of loading the model and translating
// (peak_rss_mb) and the resident memory after translating (rss_mb).
void translate(benchmark::State& state, const std::string& dir, int vocab) {
  // The reset has to precede the construction of the service, or the peak would miss what building
  // it takes.
  orvane_testing::ResetPeakResidentMemory();
  TranslateService<BeamSearch> service(
      options(dir, "beam-size: 5\nmini-batch: 10\nmaxi-batch: 10\nmaxi-batch-sort: src\n"));
  std::string input = sentences(100, vocab);
  for (auto _ : state) benchmark::DoNotOptimize(service.run(input));
  // The count is per iteration: the library multiplies it by the iterations and divides by the
  // elapsed time, so 5 iterations in 2 seconds report 250 sentences/s.
  state.counters["sentences/s"] =
      benchmark::Counter(100, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_mb"] = orvane_testing::PeakResidentMegabytes();
  state.counters["rss_mb"] = orvane_testing::ResidentMegabytes();
}

void BM_TranslateBase(benchmark::State& state) { translate(state, baseModel(), 32000); }
void BM_TranslateSmall(benchmark::State& state) { translate(state, smallModel(), 1000); }

// Model, vocabulary and graph are set up once outside the timed loop; each iteration then makes a
// full pass over the 1000 pairs.
void BM_Rescore(benchmark::State& state) {
  const std::string& dir = smallModel();
  auto scoring = options(dir, "mini-batch: 64\nmaxi-batch: 10\nmaxi-batch-sort: trg\n");
  scoring->set("inference", true, "shuffle", "none", "cost-type", "ce-rescore");
  scoring->set("model", dir + "model.npz");
  auto vocab = New<Vocab>(scoring, 0);
  vocab->load(dir + "exposed_vocab.yml");
  auto graph = New<ExpressionGraph>(true);
  graph->setDevice({0, DeviceType::cpu});
  Rescorer rescorer(scoring);
  rescorer.load(graph, dir + "model.npz");
  // Both calls draw the same random sequence, so line i has equally many words on both sides. Only
  // the ids can differ: a draw of 996 becomes source id 998 but target id 3. Target ids stay below
  // 997 and so fit the vocabulary of 1000.
  std::string sources = sentences(1000, 1000), targets = sentences(1000, 997);
  for (auto _ : state) {
    // Reading the text and forming batches happens inside the loop, so the reported rate includes
    // them.
    auto input = New<data::TextInput>(std::vector<std::string>{sources, targets},
                                      std::vector<Ptr<Vocab>>{vocab, vocab}, scoring);
    data::BatchGenerator<data::TextInput> batches(input, scoring);
    batches.prepare();
    for (auto batch : batches) {
      // The loss is built first and computed by forward(); reading its size afterwards merely
      // gives the loop a result to keep.
      auto loss = rescorer.build(graph, batch);
      graph->forward();
      benchmark::DoNotOptimize(loss->size());
    }
  }
  state.counters["pairs/s"] =
      benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate);
}

// Every call restarts from the same seed, so both affine benchmarks multiply identical operands
// for a given shape.
Matrix randomMatrix(int rows, int cols) {
  std::mt19937 engine(5);
  std::uniform_real_distribution<float> uniform(-1.f, 1.f);
  Matrix m(rows, cols);
  for (float& v : m.data) v = uniform(engine);
  return m;
}

void BM_AffineBlas(benchmark::State& state) {
  cpu::useSingleThreadedBlas();
  Matrix x = randomMatrix((int)state.range(0), (int)state.range(1));
  Matrix w = randomMatrix((int)state.range(1), (int)state.range(2)), b = randomMatrix(1, w.cols);
  for (auto _ : state) benchmark::DoNotOptimize(cpu::affine(x, w, b).data.data());
  // Each of the rows * k * n steps counts as one multiplication and one addition: 5 x 512 x 512
  // gives 2,621,440 operations. Adding b is not counted.
  state.counters["GFLOP/s"] = benchmark::Counter(2.0 * x.rows * x.cols * w.cols,
                                                 benchmark::Counter::kIsIterationInvariantRate,
                                                 benchmark::Counter::kIs1000);
}

void BM_AffinePacked(benchmark::State& state) {
  Matrix x = randomMatrix((int)state.range(0), (int)state.range(1));
  Matrix w = randomMatrix((int)state.range(1), (int)state.range(2)), b = randomMatrix(1, w.cols);
  // Packing happens once before the loop, so the figure shows the product alone, without the cost
  // of packing.
  cpu::PackedMatrix packed(w, false);
  for (auto _ : state) benchmark::DoNotOptimize(cpu::affine(x, packed, &b).data.data());
  state.counters["GFLOP/s"] = benchmark::Counter(2.0 * x.rows * x.cols * w.cols,
                                                 benchmark::Counter::kIsIterationInvariantRate,
                                                 benchmark::Counter::kIs1000);
}

// Two row counts times four (k, n) pairs, plus one larger case, make nine shapes. The 50 rows
// equal beam 5 times the mini-batch of 10 that translate() uses.
void productShapes(benchmark::internal::Benchmark* b) {
  for (int rows : {5, 50})
    for (auto kn : {std::make_pair(512, 512), {512, 2048}, {2048, 512}, {512, 32000}})
      b->Args({rows, kn.first, kn.second});
  b->Args({150, 512, 512});
}

BENCHMARK(BM_AffineBlas)->Apply(productShapes);
BENCHMARK(BM_AffinePacked)->Apply(productShapes);
// Iterations(1) replaces the library's own choice of a repeat count. The translation rates are per
// second of wall time, whereas BM_Rescore keeps the default CPU time.
BENCHMARK(BM_TranslateBase)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TranslateSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rescore)->Unit(benchmark::kMillisecond);

}  // namespace
