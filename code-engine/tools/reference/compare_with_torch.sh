#!/usr/bin/env bash
# Times beam-5 translation of the benchmark's 100 sentences with random
# transformer-base weights on one thread: the C++ layer (BM_TranslateBase)
# against a PyTorch eager implementation of the same weights, and prints
# the ratio of the two times. Installs Debian's python3-torch if missing.
#   code-engine/tools/reference/compare_with_torch.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
cd "$root"

if ! /usr/bin/python3 -c "import torch" 2>/dev/null; then
  if [[ $(id -u) -eq 0 ]]; then apt-get install -y python3-torch; else sudo apt-get install -y python3-torch; fi
fi
[[ -f build/build.ninja ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target marian_compat_benchmark

ours=$(build/code-engine/benchmarks/marian_compat_benchmark \
         --benchmark_filter=BM_TranslateBase --benchmark_format=json |
       /usr/bin/python3 -c 'import json, sys
run = json.load(sys.stdin)["benchmarks"][0]
scale = {"s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}[run["time_unit"]]
print("%.3f" % (run["real_time"] * scale))')
torch=$(OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 MKL_NUM_THREADS=1 \
        /usr/bin/python3 code-engine/tools/reference/torch_translate.py build/benchmark-models-base | tail -1)
echo "C++ layer: ${ours} s   PyTorch eager: ${torch} s"
/usr/bin/python3 -c "print('ratio C++ / PyTorch: %.2f (goal: at most 0.67)' % (${ours} / ${torch}))"
