// Status requests per second over keep-alive connections: each benchmark
// thread is one client with a connection of its own to a shared server.

#include <benchmark/benchmark.h>

#include "http_server/app.h"
#include "http_server/status.h"
#include "loopback_client.h"
#include "running_server.h"

namespace {

constexpr std::uint16_t kServerThreads = 4;

struct StatusServer {
  StatusServer()
      : running((app.QuickRoute("/api/status", http_server::HandleStatus)
                     .SetLogLevel(http_server::LogLevel::kError)
                     .SetConcurrency(kServerThreads),
                 app)) {}
  http_server::App app;
  http_server_test::RunningServer running;
};

std::uint16_t ServerPort() {
  static StatusServer server;
  return server.running.port();
}

void BM_StatusOverKeepAlive(benchmark::State& state) {
  http_server_test::HttpClient client(ServerPort());
  for (auto _ : state) {
    const auto reply = client.Send(boost::beast::http::verb::get, "/api/status");
    if (reply.result_int() != 200) {
      state.SkipWithError("a status request failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusOverKeepAlive)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
