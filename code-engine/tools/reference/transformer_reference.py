#!/usr/bin/python3
"""Teacher-forced word log-probabilities of a transformer model directory.

An independent numpy statement of the encoder-decoder architecture, used to
check the C++ forward pass. Usage:
  transformer_reference.py MODEL_DIR PAIRS_FILE [CLIP] > reference-logprobs.txt
PAIRS_FILE holds lines "<source ids> ||| <target ids>" (ids separated by
spaces, end of sentence not written). CLIP (default 0, off) is the
"clip-gemm" value: both inputs of every matrix product (the dense layers
and the attention's score and value products) are clipped to
[-CLIP, CLIP]. Output: one line per pair with the log-probability of every target
word, the end of sentence (id 0) last.
"""
import sys

import numpy as np

EPS = np.float32(1e-6)


def load(model_dir):
    archive = np.load(model_dir + "/model.npz")
    params = {name: archive[name].astype(np.float32) for name in archive.files
              if not name.startswith("special:")}
    text = bytes(archive["special:model.yml"].tobytes()).split(b"\0")[0].decode()
    config = {}
    for line in text.splitlines():
        if ": " in line and not line.startswith(" "):
            key, value = line.split(": ", 1)
            config[key] = value.strip('"')
    return params, config


def layer_norm(x, scale, bias):
    mean = x.mean(axis=-1, keepdims=True)
    var = ((x - mean) ** 2).mean(axis=-1, keepdims=True)
    return scale * (x - mean) / np.sqrt(var + EPS) + bias


def activation(name, x):
    if name == "relu":
        return np.maximum(x, 0)
    if name == "swish":
        return x / (1 + np.exp(-x))
    if name == "gelu":
        return x / (1 + np.exp(-1.702 * x))
    raise ValueError(name)


def positions(length, dim):
    half = dim // 2
    increment = np.log(10000.0) / (half - 1)
    angles = np.arange(length)[:, None] * np.exp(-increment * np.arange(half))[None, :]
    return np.concatenate([np.sin(angles), np.cos(angles)], axis=1).astype(np.float32)


class Model:
    def __init__(self, params, config, clip):
        self.p = params
        self.c = config
        self.clip = np.float32(clip)
        self.dim = int(config["dim-emb"])
        self.heads = int(config["transformer-heads"])
        self.pre = config["transformer-preprocess"]
        self.post = config["transformer-postprocess"]
        self.emb_ops = config["transformer-postprocess-emb"]
        tied_all = config["tied-embeddings-all"] == "true"
        self.src_emb = params["Wemb"] if tied_all else params["encoder_Wemb"]
        self.trg_emb = params["Wemb"] if tied_all else params["decoder_Wemb"]
        self.out_w = params["Wemb"] if tied_all else params["decoder_ff_logit_out_Wt"]

    def clipped(self, x):
        """x clipped to [-CLIP, CLIP] when clipping is on."""
        return np.clip(x, -self.clip, self.clip) if self.clip != 0 else x

    def dense(self, x, w, b):
        """x W + b, with both product inputs clipped when clipping is on."""
        return self.clipped(x) @ self.clipped(w) + b

    def preprocess(self, prefix, x, ops):
        for op in ops:
            if op == "n":
                x = layer_norm(x, self.p[prefix + "_ln_scale_pre"], self.p[prefix + "_ln_bias_pre"])
        return x

    def postprocess(self, prefix, y, x):
        for op in self.post:
            if op == "a":
                y = y + x
            elif op == "n":
                y = layer_norm(y, self.p[prefix + "_ln_scale"], self.p[prefix + "_ln_bias"])
            elif op == "h":
                gate = 1 / (1 + np.exp(-self.dense(x, self.p[prefix + "_Wh"], self.p[prefix + "_bh"])))
                y = gate * y + (1 - gate) * x
        return y

    def attention(self, prefix, x, memory, causal):
        """x: [T, D] sub-layer input; memory: [S, D] keys and values (raw)."""
        p = self.p
        q = self.dense(self.preprocess(prefix + "_Wo", x, self.pre), p[prefix + "_Wq"], p[prefix + "_bq"])
        k = self.dense(memory, p[prefix + "_Wk"], p[prefix + "_bk"])
        v = self.dense(memory, p[prefix + "_Wv"], p[prefix + "_bv"])
        d = self.dim // self.heads
        out = []
        for h in range(self.heads):
            cols = slice(h * d, (h + 1) * d)
            scores = (self.clipped(q[:, cols]) @ self.clipped(k[:, cols]).T) / np.sqrt(np.float32(d))
            if causal:
                scores = np.where(np.tril(np.ones_like(scores)) > 0, scores, -np.inf)
            scores = np.exp(scores - scores.max(axis=1, keepdims=True))
            weights = scores / scores.sum(axis=1, keepdims=True)
            out.append(self.clipped(weights) @ self.clipped(v[:, cols]))
        y = self.dense(np.concatenate(out, axis=1), p[prefix + "_Wo"], p[prefix + "_bo"])
        return self.postprocess(prefix + "_Wo", y, x)

    def ffn(self, prefix, x):
        depth = int(self.c["transformer-ffn-depth"])
        y = self.preprocess(prefix + "_ffn", x, self.pre)
        for i in range(1, depth + 1):
            y = self.dense(y, self.p["%s_W%d" % (prefix, i)], self.p["%s_b%d" % (prefix, i)])
            if i < depth:
                y = activation(self.c["transformer-ffn-activation"], y)
        return self.postprocess(prefix + "_ffn", y, x)

    def embed(self, table, ids, prefix):
        rows = np.stack([np.zeros(self.dim, np.float32) if i < 0 else table[i] for i in ids])
        x = np.sqrt(np.float32(self.dim)) * rows + positions(len(ids), self.dim)
        return self.preprocess(prefix, x, self.emb_ops)

    def log_probs(self, source, target):
        x = self.embed(self.src_emb, source, "encoder_emb")
        for l in range(1, int(self.c["enc-depth"]) + 1):
            x = self.attention("encoder_l%d_self" % l, x, x, False)
            x = self.ffn("encoder_l%d_ffn" % l, x)
        context = x
        y = self.embed(self.trg_emb, [-1] + target[:-1], "decoder_emb")
        for l in range(1, int(self.c["dec-depth"]) + 1):
            y = self.attention("decoder_l%d_self" % l, y, y, True)
            y = self.attention("decoder_l%d_context" % l, y, context, False)
            y = self.ffn("decoder_l%d_ffn" % l, y)
        logits = self.dense(y, self.out_w.T, self.p["decoder_ff_logit_out_b"])
        logits = logits - logits.max(axis=1, keepdims=True)
        logp = logits - np.log(np.exp(logits).sum(axis=1, keepdims=True))
        return [float(logp[t, w]) for t, w in enumerate(target)]


def main():
    params, config = load(sys.argv[1])
    model = Model(params, config, float(sys.argv[3]) if len(sys.argv) > 3 else 0.0)
    with open(sys.argv[2]) as pairs:
        for line in pairs:
            source, target = line.rstrip("\n").split(" ||| ")
            src = [int(t) for t in source.split()] + [0]
            trg = [int(t) for t in target.split()] + [0]
            print(" ".join("%.7f" % v for v in model.log_probs(src, trg)))


if __name__ == "__main__":
    main()
