// Translate requests per second and their latency (median and 99th
// percentile, in milliseconds) against the engine on loopback over the demo
// models. Each benchmark thread is one keep-alive client; clients spread over
// the 14 auto-style pairs, so that the per-pair locks let them run in
// parallel ("same pair" sends every request to one pair instead).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "demo_model_root.h"
#include "engine_on_loopback.h"
#include "temporary_file.h"

namespace {

const core::Language kLanguages[] = {
    core::LANGUAGE_JAVA,    core::LANGUAGE_PYTHON,    core::LANGUAGE_JAVASCRIPT,
    core::LANGUAGE_SCSS,    core::LANGUAGE_HTML,      core::LANGUAGE_DART,
    core::LANGUAGE_KOTLIN,  core::LANGUAGE_CPLUSPLUS, core::LANGUAGE_BASH,
    core::LANGUAGE_DEFAULT, core::LANGUAGE_CSHARP,    core::LANGUAGE_GO,
    core::LANGUAGE_RUST,    core::LANGUAGE_RUBY};

// The engine over a demo root in a temporary folder, made on first use and
// removed at exit.
class DemoEngine {
 public:
  DemoEngine() : root_(marker_.path() + ".root") {
    code_engine_demo::WriteDemoModelRoot(root_);
    engine_ = std::make_unique<code_engine_testing::EngineOnLoopback>(root_, 16);
  }
  ~DemoEngine() {
    engine_.reset();
    std::filesystem::remove_all(root_);
  }
  std::uint16_t port() const { return engine_->port(); }

 private:
  code_engine_testing::TemporaryFile marker_{""};
  std::string root_;
  std::unique_ptr<code_engine_testing::EngineOnLoopback> engine_;
};

std::uint16_t EnginePort() {
  static DemoEngine engine;
  return engine.port();
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

void Translate(benchmark::State& state, bool same_pair) {
  const std::uint16_t port = EnginePort();
  code_engine::TranslationRequest request;
  request.set_model(code_engine::MODEL_AUTO_STYLE);
  request.set_language(same_pair ? core::LANGUAGE_JAVA : kLanguages[state.thread_index() % 14]);
  request.add_input_sentence("t2 t5 t7 t3 t11");
  const std::string body = request.SerializeAsString();

  http_server_test::HttpClient client(port);
  std::vector<double> latencies;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto reply = client.Send(boost::beast::http::verb::post, "/api/translate", body);
    latencies.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    if (reply.result_int() != 200 || reply.body().empty()) state.SkipWithError("bad answer");
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["median_ms"] =
      benchmark::Counter(Percentile(latencies, 0.5), benchmark::Counter::kAvgThreads);
  state.counters["p99_ms"] =
      benchmark::Counter(Percentile(latencies, 0.99), benchmark::Counter::kAvgThreads);
}

void BM_TranslateSpreadOverPairs(benchmark::State& state) { Translate(state, false); }
void BM_TranslateSamePair(benchmark::State& state) { Translate(state, true); }

BENCHMARK(BM_TranslateSpreadOverPairs)->Threads(1)->Threads(4)->Threads(14)->UseRealTime();
BENCHMARK(BM_TranslateSamePair)->Threads(4)->UseRealTime();

}  // namespace
