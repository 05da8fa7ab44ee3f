#!/usr/bin/python3
"""Writes the MFCC reference fixtures: three short 16 kHz signals (espeak-ng
speech, seeded white noise, digital silence) as 16-bit WAV files and, for
each, the MFCC that torchaudio's Kaldi-compatible implementation computes
with the speech engine's settings and dither 0, as a text matrix (one frame
per line).

Usage: /usr/bin/python3 make_mfcc_fixtures.py OUTPUT_DIR
Needs espeak-ng, sox and Debian's python3-torchaudio.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import torch
import torchaudio


def mfcc(samples):
    wave = torch.tensor(samples, dtype=torch.float64).unsqueeze(0)
    return torchaudio.compliance.kaldi.mfcc(
        wave, num_mel_bins=40, num_ceps=40, low_freq=20.0, high_freq=-400.0,
        use_energy=False, dither=0.0).numpy()


def write_wave(path, samples):
    torchaudio.save(path, torch.tensor(samples, dtype=torch.float32).unsqueeze(0) / 32768.0,
                    16000, encoding="PCM_S", bits_per_sample=16)


def speech(text):
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "raw.wav")
        out = os.path.join(tmp, "out.wav")
        subprocess.run(["espeak-ng", "-v", "en-us", "-s", "160", "-w", raw, text], check=True)
        subprocess.run(["sox", raw, "-r", "16000", "-b", "16", "-c", "1", out], check=True)
        wave, rate = torchaudio.load(out)
        assert rate == 16000
        return np.round(wave[0].numpy().astype(np.float64) * 32768.0)


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    rng = np.random.default_rng(7)
    signals = {
        "speech_b": speech("go to line twelve and delete the next three words"),
        "noise_b": np.round(rng.normal(0.0, 3000.0, 12000)).clip(-32768, 32767),
        "silence_b": np.zeros(4000),
    }
    for name, samples in signals.items():
        write_wave(os.path.join(out_dir, name + ".wav"), samples)
        np.savetxt(os.path.join(out_dir, name + "_torchaudio.txt"), mfcc(samples), fmt="%.7g")


if __name__ == "__main__":
    main()
