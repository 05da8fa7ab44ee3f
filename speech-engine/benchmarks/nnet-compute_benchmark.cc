// Speed of the looped forward pass on a random TDNN-F of realistic size
// (16 TDNN-F layers, 1536 wide with 160-dim bottlenecks, 6024 outputs, 40
// MFCC plus 100 i-vector inputs), one BLAS thread, against the single-thread
// sgemm rate of the same machine. A chunk has only 8 to 24 rows per layer,
// so it reads each weight once for a few multiply-adds: the single-thread
// rate of reading memory (BM_ReadMemory, over as many bytes as the weights)
// bounds it as well. The chunk benchmarks also report the process's peak
// resident memory from reading the network file on (peak_rss_mb).
#include <benchmark/benchmark.h>

#include <cblas.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>

#include "nnet3/decodable-simple-looped.h"
#include "nnet3/nnet-compute.h"
#include "nnet3/nnet-packed-weights.h"
#include "nnet3/nnet-random-tdnnf.h"
#include "nnet3/nnet-utils.h"
#include "peak_memory.h"

namespace kaldi {
namespace nnet3 {
namespace {

// The network is written to a file and read back from it, as a decoder
// reads its model; the peak resident memory is counted from the reading on.
struct Model {
  Model() {
    openblas_set_num_threads(1);
    const std::string path =
        (std::filesystem::temp_directory_path() / "kaldi_nnet3_benchmark.raw").string();
    {
      std::ofstream file(path, std::ios::binary);
      WriteRandomTdnnf(RandomTdnnfConfig(), 1, file);
    }
    orvane_testing::ResetPeakResidentMemory();
    {
      std::ifstream file(path, std::ios::binary);
      nnet.Read(file, true);
    }
    std::filesystem::remove(path);
    PrepareForLoopedDecoding(&nnet);
    opts.frame_subsampling_factor = 3;
    opts.acoustic_scale = 1.0;
    info.reset(new DecodableNnetSimpleLoopedInfo(opts, Vector<BaseFloat>(), &nnet));
  }
  Nnet nnet;
  NnetSimpleLoopedComputationOptions opts;
  std::unique_ptr<DecodableNnetSimpleLoopedInfo> info;
};

// A dependency walk needs no values: everything counts as computable.
class AllComputable : public DescriptorContext {
 public:
  bool IsComputable(int32, const Index &) override { return true; }
  const BaseFloat *Row(int32, const Index &) override { return nullptr; }
};

struct ChunkCost {
  double flops = 0;         // multiply-adds times 2
  double weight_bytes = 0;  // of the weight matrices the chunk multiplies by
};

// The cost of one steady-state chunk: each node runs at the times modulo
// the subsampling factor that the outputs need.
ChunkCost CostPerChunk(const Nnet &nnet, const NnetComputation &c) {
  const int32 sf = c.frame_subsampling_factor;
  std::vector<std::set<int32> > residues(nnet.NumNodes());
  AllComputable context;
  std::vector<std::pair<int32, Index> > deps;
  auto mark = [&]() {
    for (const auto &d : deps) residues[d.first].insert(((d.second.t % sf) + sf) % sf);
  };
  nnet.GetNode(c.output_node).descriptor.GetDependencies(Index(0, 0), &context, &deps);
  mark();
  ChunkCost cost;
  for (auto it = c.node_order.rbegin(); it != c.node_order.rend(); ++it) {
    const NetworkNode &node = nnet.GetNode(*it);
    if (node.node_type != kComponent) continue;
    const Component *component = nnet.GetComponent(node.component_index);
    const std::vector<int32> offsets = component->InputTimeOffsets();
    for (int32 r : residues[*it]) {
      deps.clear();
      for (int32 o : offsets) node.descriptor.GetDependencies(Index(r + o, 0), &context, &deps);
      mark();
    }
    const std::string type = component->Type();
    if (type.find("Affine") != std::string::npos || type == "LinearComponent" ||
        type == "TdnnComponent") {
      const double rows = static_cast<double>(c.frames_per_chunk) / sf * residues[*it].size();
      const double weights =
          static_cast<double>(component->InputDim()) * offsets.size() * component->OutputDim();
      cost.flops += 2.0 * rows * weights;
      cost.weight_bytes += weights * sizeof(BaseFloat);
    }
  }
  return cost;
}

const Model &TheModel() {
  static const Model *model = new Model();
  return *model;
}

// Runs chunks of random input through a computer of the model.
class ChunkRunner {
 public:
  explicit ChunkRunner(const DecodableNnetSimpleLoopedInfo &info)
      : computer(info.opts.compute_config, info.computation, info.nnet, nullptr) {
    // Random inputs, made once: chunk 0 takes more frames than later ones.
    std::mt19937 random(7);
    std::normal_distribution<float> gauss;
    const NnetComputation &c = info.computation;
    first_input_.Resize(static_cast<int32>(c.InputTimes(0).size()), 40);
    later_input_.Resize(static_cast<int32>(c.InputTimes(1).size()), 40);
    first_ivectors_.Resize(static_cast<int32>(c.IvectorTimes(0).size()), 100);
    later_ivectors_.Resize(static_cast<int32>(c.IvectorTimes(1).size()), 100);
    for (Matrix<BaseFloat> *m : {&first_input_, &later_input_, &first_ivectors_, &later_ivectors_})
      for (int32 r = 0; r < m->NumRows(); r++)
        for (int32 col = 0; col < m->NumCols(); col++) (*m)(r, col) = gauss(random);
  }

  // Computes the next `count` chunks in one Run.
  void RunChunks(int32 count = 1) {
    for (int32 i = 0; i < count; i++) {
      const bool first = computer.NumChunksComputed() + i == 0;
      Matrix<BaseFloat> input(first ? first_input_ : later_input_);
      Matrix<BaseFloat> ivectors(first ? first_ivectors_ : later_ivectors_);
      computer.AcceptInput("input", &input);
      computer.AcceptInput("ivector", &ivectors);
    }
    computer.Run();
    Matrix<BaseFloat> output;
    computer.GetOutputDestructive("output", &output);
    benchmark::DoNotOptimize(output.Data());
  }

  NnetComputer computer;

 private:
  Matrix<BaseFloat> first_input_, later_input_, first_ivectors_, later_ivectors_;
};

// One iteration computes `chunks` chunks in one Run, as the decodable does
// when that many are ready (audio fed in half seconds brings about two; the
// end of the input up to four). The counters are per second of audio.
void BM_TdnnfLoopedChunk(benchmark::State &state) {
  const DecodableNnetSimpleLoopedInfo &info = *TheModel().info;
  if (info.frames_left_context != 40 || info.frames_right_context != 40)
    state.SkipWithError("unexpected model context");
  const int32 chunks = static_cast<int32>(state.range(0));
  ChunkRunner runner(info);
  runner.RunChunks();  // chunk 0 carries the left and right context
  for (auto _ : state) runner.RunChunks(chunks);
  const double seconds_of_audio = chunks * info.frames_per_chunk * 0.01;
  const ChunkCost cost = CostPerChunk(info.nnet, info.computation);
  state.counters["audio_s"] =
      benchmark::Counter(seconds_of_audio, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["FLOP/s"] =
      benchmark::Counter(chunks * cost.flops, benchmark::Counter::kIsIterationInvariantRate,
                         benchmark::Counter::kIs1000);
  state.counters["weights_B/s"] =
      benchmark::Counter(cost.weight_bytes, benchmark::Counter::kIsIterationInvariantRate,
                         benchmark::Counter::kIs1000);
  state.counters["peak_rss_mb"] = orvane_testing::PeakResidentMegabytes();
  state.SetLabel("real-time factor = 1 / audio_s");
}
BENCHMARK(BM_TdnnfLoopedChunk)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// What a checkpoint of the decodable costs: copying the computer with the
// state it carries between chunks.
void BM_TdnnfComputerCopy(benchmark::State &state) {
  ChunkRunner runner(*TheModel().info);
  for (int32 chunk = 0; chunk < 10; chunk++) runner.RunChunks();
  for (auto _ : state) {
    NnetComputer copy(runner.computer);
    benchmark::DoNotOptimize(&copy);
  }
}
BENCHMARK(BM_TdnnfComputerCopy)->Unit(benchmark::kMillisecond);

// Single-thread sgemm of C (m x n) = A (m x k) B^T: the square case is the
// machine's limit, the others are the shapes of one chunk.
void BM_Sgemm(benchmark::State &state) {
  openblas_set_num_threads(1);
  const int32 m = static_cast<int32>(state.range(0)), k = static_cast<int32>(state.range(1)),
              n = static_cast<int32>(state.range(2));
  std::vector<float> a(static_cast<size_t>(m) * k, 0.5f), b(static_cast<size_t>(n) * k, 0.25f),
      c(static_cast<size_t>(m) * n);
  for (auto _ : state) {
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, n, k, 1.0f, a.data(), k, b.data(), k,
                0.0f, c.data(), n);
    benchmark::DoNotOptimize(c.data());
  }
  state.counters["FLOP/s"] = benchmark::Counter(
      2.0 * m * n * k, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}
// Single-thread reading of as many bytes as one chunk's weights, from a
// buffer too big for the caches.
void BM_ReadMemory(benchmark::State &state) {
  const ChunkCost cost = CostPerChunk(TheModel().info->nnet, TheModel().info->computation);
  const size_t n = static_cast<size_t>(cost.weight_bytes / sizeof(float)) / 8 * 8;
  std::vector<float> data(n, 1.0f);
  for (auto _ : state) {
    float sums[8] = {};
    for (size_t i = 0; i < n; i += 8)
      for (int32 j = 0; j < 8; j++) sums[j] += data[i + j];
    benchmark::DoNotOptimize(sums);
  }
  state.counters["B/s"] = benchmark::Counter(static_cast<double>(n) * sizeof(float),
                                             benchmark::Counter::kIsIterationInvariantRate,
                                             benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ReadMemory)->Unit(benchmark::kMillisecond);

// The packed product alone: rows x in -> out (the shapes of a chunk, and of
// several chunks at once), over enough copies of the weights that they come
// from memory as in a chunk; with a fourth argument of 1, over one copy that
// stays in the caches, which shows the kernel's arithmetic rate.
void BM_PackedMultiply(benchmark::State &state) {
  const int32 m = static_cast<int32>(state.range(0)), k = static_cast<int32>(state.range(1)),
              n = static_cast<int32>(state.range(2));
  const size_t matrix_bytes = sizeof(BaseFloat) * static_cast<size_t>(n) * k;
  const size_t copies = state.range(3) != 0 ? 1 : std::max<size_t>(1, (80u << 20) / matrix_bytes);
  Matrix<BaseFloat> weights(n, k);
  weights.SetRandn();
  std::vector<PackedWeights> packed(copies);
  for (PackedWeights &p : packed) p.Init(weights);
  Matrix<BaseFloat> in(m, k), out(m, n);
  in.SetRandn();
  size_t next = 0;
  for (auto _ : state) {
    packed[next].Multiply(in, nullptr, &out);
    next = (next + 1) % copies;
    benchmark::DoNotOptimize(out.Data());
  }
  state.counters["weights_B/s"] = benchmark::Counter(static_cast<double>(matrix_bytes),
                                                     benchmark::Counter::kIsIterationInvariantRate,
                                                     benchmark::Counter::kIs1000);
  state.counters["FLOP/s"] = benchmark::Counter(
      2.0 * m * n * k, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_PackedMultiply)
    ->Args({8, 320, 1536, 0})
    ->Args({8, 3072, 160, 0})
    ->Args({8, 256, 6024, 0})
    ->Args({24, 320, 1536, 0})
    ->Args({24, 3072, 160, 0})
    ->Args({16, 320, 1536, 0})
    ->Args({16, 3072, 160, 0})
    ->Args({48, 3072, 160, 0})
    ->Args({96, 320, 1536, 0})
    ->Args({96, 3072, 160, 0})
    ->Args({24, 3072, 160, 1})
    ->Args({48, 3072, 160, 1});

BENCHMARK(BM_Sgemm)
    ->Args({1536, 1536, 1536})
    ->Args({8, 320, 1536})
    ->Args({8, 3072, 160})
    ->Args({24, 3072, 160})
    ->Args({8, 256, 6024});

}  // namespace
}  // namespace nnet3
}  // namespace kaldi
