#!/usr/bin/python3
"""Times torchaudio's Kaldi-compatible MFCC on a WAV file (tiled to 60 s)
with the speech engine's settings, on one thread, and prints frames per
second, for comparison with the MFCC benchmark.

Usage: /usr/bin/python3 time_torchaudio_mfcc.py WAV_FILE
"""
import sys
import time

import torch
import torchaudio


def main():
    torch.set_num_threads(1)
    wave, rate = torchaudio.load(sys.argv[1])
    wave = wave * 32768.0
    reps = max(1, int(60 * rate / wave.shape[1]))
    wave = wave.repeat(1, reps)
    best = None
    for _ in range(5):
        start = time.perf_counter()
        feats = torchaudio.compliance.kaldi.mfcc(
            wave, num_mel_bins=40, num_ceps=40, low_freq=20.0, high_freq=-400.0,
            use_energy=False, dither=0.0)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print("torchaudio MFCC: %d frames, %.0f frames/s" % (feats.shape[0], feats.shape[0] / best))


if __name__ == "__main__":
    main()
