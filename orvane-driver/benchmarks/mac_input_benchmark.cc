// Cost of the key lookup without its pauses: a name from the table, a
// character found in the first layout pass, and one found nowhere (all four
// passes over the 128 key codes).
#include <benchmark/benchmark.h>

#include "mac_input.h"
#include "standin/desktop.h"
#include "standin/objc_runtime.h"

namespace {

void LookUp(benchmark::State& state, const char* key) {
  standin::ResetDesktop();
  for (auto _ : state) {
    void* pool = objc_autoreleasePoolPush();
    benchmark::DoNotOptimize(driver::GetVirtualKeyAndModifiers(key));
    objc_autoreleasePoolPop(pool);
  }
}

void BM_KeyName(benchmark::State& state) { LookUp(state, "pagedown"); }
void BM_PlainLayoutKey(benchmark::State& state) { LookUp(state, "z"); }
void BM_KeyNotOnLayout(benchmark::State& state) { LookUp(state, "\u00fe"); }

BENCHMARK(BM_KeyName);
BENCHMARK(BM_PlainLayoutKey);
BENCHMARK(BM_KeyNotOnLayout);

}  // namespace
