#!/usr/bin/python3
"""Times torchaudio's Kaldi-compatible MFCC on a WAV file (tiled to 60 s)
with the speech engine's settings, on one thread, and prints frames per
second, for comparison with the MFCC benchmark.

With the benchmark binary as a second argument, the two run in turns
(ROUNDS times, default 5) so that both see the same machine load, and the
best rate of each and their ratio are printed.

Usage: /usr/bin/python3 time_torchaudio_mfcc.py WAV_FILE [KALDI_FEAT_BENCHMARK [ROUNDS]]
"""
import json
import os
import subprocess
import sys
import time

import torch
import torchaudio


def torchaudio_rate(wave):
    best = None
    for _ in range(5):
        start = time.perf_counter()
        feats = torchaudio.compliance.kaldi.mfcc(
            wave, num_mel_bins=40, num_ceps=40, low_freq=20.0, high_freq=-400.0,
            use_energy=False, dither=0.0)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return feats.shape[0], feats.shape[0] / best


def benchmark_rate(binary):
    # One BLAS thread from the start, as torch runs on one thread: the BLAS
    # library's idle worker threads would otherwise spin beside the benchmark.
    out = subprocess.run(
        [binary, "--benchmark_filter=BM_MfccFramesPerSecond", "--benchmark_format=json",
         "--benchmark_repetitions=5"],
        check=True, capture_output=True, text=True,
        env=dict(os.environ, OPENBLAS_NUM_THREADS="1")).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    return max(b["frames_per_second"] for b in runs)


def main():
    torch.set_num_threads(1)
    wave, rate = torchaudio.load(sys.argv[1])
    wave = wave * 32768.0
    reps = max(1, int(60 * rate / wave.shape[1]))
    wave = wave.repeat(1, reps)
    if len(sys.argv) < 3:
        frames, fps = torchaudio_rate(wave)
        print("torchaudio MFCC: %d frames, %.0f frames/s" % (frames, fps))
        return
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    best_torch = best_ours = 0.0
    for _ in range(rounds):
        best_torch = max(best_torch, torchaudio_rate(wave)[1])
        best_ours = max(best_ours, benchmark_rate(sys.argv[2]))
    print("torchaudio MFCC: %.0f frames/s; ours: %.0f frames/s; ratio %.2f"
          % (best_torch, best_ours, best_ours / best_torch))


if __name__ == "__main__":
    main()
