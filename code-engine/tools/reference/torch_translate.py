#!/usr/bin/python3
"""Beam-5 translation of a text with PyTorch eager, on one thread.

The same transformer (post-norm "dan", sinusoid positions, cached decoder
keys and values) run on the weights of a model directory, for a side by side
speed comparison. Usage:
  torch_translate.py MODEL_DIR [MINI_BATCH]
Translates the 100 sentences the C++ benchmark translates (the same seeded
generator) and prints the elapsed seconds.
"""
import sys
import time

import numpy as np
import torch

torch.set_num_threads(1)
torch.set_grad_enabled(False)


def load(model_dir):
    archive = np.load(model_dir + "/model.npz")
    params = {n: torch.from_numpy(archive[n].astype(np.float32)) for n in archive.files
              if not n.startswith("special:")}
    text = bytes(archive["special:model.yml"].tobytes()).split(b"\0")[0].decode()
    config = {}
    for line in text.splitlines():
        if ": " in line and not line.startswith(" "):
            key, value = line.split(": ", 1)
            config[key] = value.strip('"')
    return params, config


class Model:
    def __init__(self, params, config):
        self.p = params
        self.dim = int(config["dim-emb"])
        self.heads = int(config["transformer-heads"])
        self.enc_depth = int(config["enc-depth"])
        self.dec_depth = int(config["dec-depth"])
        half = self.dim // 2
        inc = np.log(10000.0) / (half - 1)
        angles = np.arange(1024)[:, None] * np.exp(-inc * np.arange(half))[None, :]
        self.pos = torch.from_numpy(np.concatenate([np.sin(angles), np.cos(angles)], 1).astype(np.float32))

    def norm(self, x, prefix):
        return torch.nn.functional.layer_norm(x, (self.dim,), self.p[prefix + "_ln_scale"][0],
                                              self.p[prefix + "_ln_bias"][0], 1e-6)

    def linear(self, x, w, b):
        return torch.addmm(b, x.reshape(-1, x.shape[-1]), w).reshape(*x.shape[:-1], w.shape[1])

    def project(self, x, prefix, which):
        return self.linear(x, self.p[prefix + "_W" + which], self.p[prefix + "_b" + which][0])

    def split(self, x):  # [B, T, D] -> [B, H, T, d]
        b, t, _ = x.shape
        return x.view(b, t, self.heads, -1).transpose(1, 2)

    def mha(self, prefix, x, k, v, mask):
        q = self.split(self.project(x, prefix, "q"))
        scores = q @ k.transpose(-1, -2) / np.sqrt(self.dim // self.heads)
        if mask is not None:
            scores = scores + mask
        out = torch.softmax(scores, -1) @ v
        out = out.transpose(1, 2).reshape(x.shape)
        return self.norm(self.project(out, prefix, "o") + x, prefix + "_Wo")

    def ffn(self, prefix, x):
        h = self.project(x, prefix, "1")
        h = h * torch.sigmoid(h)
        return self.norm(self.project(h, prefix, "2") + x, prefix + "_ffn")

    def encode(self, ids, mask):
        x = np.sqrt(self.dim) * self.p["encoder_Wemb"][ids] + self.pos[: ids.shape[1]]
        bias = (1 - mask)[:, None, None, :] * -1e8
        for l in range(1, self.enc_depth + 1):
            p = "encoder_l%d_self" % l
            k = self.split(self.project(x, p, "k"))
            v = self.split(self.project(x, p, "v"))
            x = self.mha(p, x, k, v, bias)
            x = self.ffn("encoder_l%d_ffn" % l, x)
        return x, bias

    def translate(self, ids, mask, beam, factor=3):
        batch = ids.shape[0]
        context, bias = self.encode(ids, mask)
        context = context.repeat_interleave(beam, 0)
        bias = bias.repeat_interleave(beam, 0)
        cross = []
        for l in range(1, self.dec_depth + 1):
            p = "decoder_l%d_context" % l
            cross.append((self.split(self.project(context, p, "k")), self.split(self.project(context, p, "v"))))
        cache = [None] * self.dec_depth
        scores = torch.zeros(batch, beam)
        scores[:, 1:] = -1e9
        words = torch.zeros(batch * beam, dtype=torch.long)
        history = []
        for t in range(int(np.ceil(factor * ids.shape[1]))):
            emb = torch.zeros(batch * beam, self.dim) if t == 0 else self.p["decoder_Wemb"][words]
            x = (np.sqrt(self.dim) * emb + self.pos[t])[:, None, :]
            for l in range(1, self.dec_depth + 1):
                p = "decoder_l%d_self" % l
                k = self.split(self.project(x, p, "k"))
                v = self.split(self.project(x, p, "v"))
                if cache[l - 1] is not None:
                    k = torch.cat([cache[l - 1][0], k], 2)
                    v = torch.cat([cache[l - 1][1], v], 2)
                cache[l - 1] = (k, v)
                x = self.mha(p, x, k, v, None)
                x = self.mha("decoder_l%d_context" % l, x, *cross[l - 1], bias)
                x = self.ffn("decoder_l%d_ffn" % l, x)
            logits = torch.addmm(self.p["decoder_ff_logit_out_b"][0], x[:, 0],
                                 self.p["decoder_ff_logit_out_Wt"].t())
            logp = torch.log_softmax(logits, -1)
            logp[:, 1] = -1e30
            total = (scores.view(-1, 1) + logp).view(batch, -1)
            scores, flat = total.topk(beam, -1)
            origin = flat // logp.shape[1] + torch.arange(batch)[:, None] * beam
            words = (flat % logp.shape[1]).view(-1)
            origin = origin.view(-1)
            cache = [(k[origin], v[origin]) for k, v in cache]
            history.append((origin, words))
            if bool((words == 0).all()):
                break
        return scores


def benchmark_sentences(count, vocab):
    """The benchmark's sentences: std::mt19937(42) draws, 4 to 15 ids each."""
    draws = iter(np.random.RandomState(42).randint(0, 2**32, size=count * 20, dtype=np.uint32))
    sentences = []
    for _ in range(count):
        length = 4 + int(next(draws)) % 12
        sentences.append([2 + int(next(draws)) % (vocab - 2) for _ in range(length)] + [0])
    return sentences


def main():
    params, config = load(sys.argv[1])
    model = Model(params, config)
    mini_batch = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    sentences = benchmark_sentences(100, params["decoder_Wemb"].shape[0])
    order = sorted(range(len(sentences)), key=lambda i: -len(sentences[i]))
    start = time.time()
    for b in range(0, len(order), mini_batch):
        group = [sentences[i] for i in order[b:b + mini_batch]]
        width = max(len(s) for s in group)
        ids = torch.zeros(len(group), width, dtype=torch.long)
        mask = torch.zeros(len(group), width)
        for i, s in enumerate(group):
            ids[i, : len(s)] = torch.tensor(s)
            mask[i, : len(s)] = 1
        model.translate(ids, mask, 5)
    print("%.3f" % (time.time() - start))


if __name__ == "__main__":
    main()
