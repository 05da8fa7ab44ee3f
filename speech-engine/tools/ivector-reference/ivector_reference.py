#!/usr/bin/python3
"""Independent reference of online i-vector extraction, written from the
algorithm: online CMVN (mean only, smoothed with global stats), splicing,
LDA, Gaussian selection with the diagonal UBM, the estimation statistics
with the max-count prior, and warm-started conjugate-gradient solves.

It reads the extractor's model files, takes MFCC frames from a text archive
(tiled a number of times), and simulates a client that feeds the frames in
batches: after each batch, with the input still open, the i-vector of frame
M - 4 is requested (M frames so far); after the last batch the input is
finished and frame M - 1 is requested. Each request brings the statistics up
to that frame and solves once. One output line per request: the frame
number, then the i-vector with the prior offset subtracted from element 0.

Usage: /usr/bin/python3 ivector_reference.py MODEL_DIR MFCC_TXT TILES BATCH OUT
"""
import struct
import sys

import numpy as np


class KaldiBinary:
    def __init__(self, path):
        self.data = open(path, "rb").read()
        assert self.data[:2] == b"\0B", path
        self.pos = 2

    def token(self):
        end = self.data.index(b" ", self.pos)
        tok = self.data[self.pos:end].decode()
        self.pos = end + 1
        return tok

    def expect(self, tok):
        got = self.token()
        assert got == tok, (got, tok)

    def int32(self):
        assert self.data[self.pos] == 4
        (v,) = struct.unpack_from("<i", self.data, self.pos + 1)
        self.pos += 5
        return v

    def double(self):
        assert self.data[self.pos] == 8
        (v,) = struct.unpack_from("<d", self.data, self.pos + 1)
        self.pos += 9
        return v

    def _values(self, kind, count):
        fmt = "<%d%s" % (count, "f" if kind == "F" else "d")
        size = struct.calcsize(fmt)
        vals = np.array(struct.unpack_from(fmt, self.data, self.pos), dtype=np.float64)
        self.pos += size
        return vals

    def matrix(self):
        tok = self.token()
        rows, cols = self.int32(), self.int32()
        return self._values(tok[0], rows * cols).reshape(rows, cols)

    def vector(self):
        tok = self.token()
        return self._values(tok[0], self.int32())

    def packed(self):
        tok = self.token()
        dim = self.int32()
        vals = self._values(tok[0], dim * (dim + 1) // 2)
        full = np.zeros((dim, dim))
        full[np.tril_indices(dim)] = vals
        return full + np.tril(full, -1).T


def read_text_matrix(path):
    """The matrix of a Kaldi text file, with or without a leading archive key."""
    text = open(path).read()
    text = text[text.index("[") + 1:text.index("]")]
    return np.array([[float(v) for v in line.split()] for line in text.splitlines() if line.strip()])


def load_model(model_dir):
    lda = KaldiBinary(model_dir + "/final.mat").matrix()
    cmvn = read_text_matrix(model_dir + "/global_cmvn.stats")
    ubm = KaldiBinary(model_dir + "/final.dubm")
    ubm.expect("<DiagGMM>")
    tok = ubm.token()
    if tok == "<GCONSTS>":
        ubm.vector()
        tok = ubm.token()
    assert tok == "<WEIGHTS>"
    weights = ubm.vector()
    ubm.expect("<MEANS_INVVARS>")
    means_invvars = ubm.matrix()
    ubm.expect("<INV_VARS>")
    inv_vars = ubm.matrix()
    ie = KaldiBinary(model_dir + "/final.ie")
    ie.expect("<IvectorExtractor>")
    ie.expect("<w>")
    assert ie.matrix().size == 0
    ie.expect("<w_vec>")
    ie.vector()
    ie.expect("<M>")
    M = [ie.matrix() for _ in range(ie.int32())]
    ie.expect("<SigmaInv>")
    sigma_inv = [ie.packed() for _ in M]
    ie.expect("<IvectorOffset>")
    prior_offset = ie.double()
    return lda, cmvn, weights, means_invvars, inv_vars, M, sigma_inv, prior_offset


def main():
    model_dir, mfcc_path, tiles, batch, out_path = sys.argv[1:6]
    lda, cmvn, weights, mi, iv, M, sigma_inv, p = load_model(model_dir)
    x = np.tile(read_text_matrix(mfcc_path), (int(tiles), 1))
    T, D = x.shape
    batch = int(batch)

    # Online CMVN: window of the current and 599 preceding frames, filled up
    # with at most 200 global frames while shorter than 600.
    csum = np.vstack([np.zeros(D), np.cumsum(x, axis=0)])
    normalized = np.empty_like(x)
    g_count = cmvn[0, D]
    for t in range(T):
        start = max(0, t - 599)
        count = t + 1 - start
        total = csum[t + 1] - csum[start]
        k = min(600 - count, 200)
        if k > 0:
            total = total + cmvn[0, :D] * (k / g_count)
            count = count + k
        normalized[t] = x[t] - total / count

    def spliced_lda(feats):
        idx = np.clip(np.arange(T)[:, None] + np.arange(-3, 4)[None, :], 0, T - 1)
        s = feats[idx].reshape(T, 7 * D)
        return s @ lda[:, :7 * D].T + (lda[:, 7 * D] if lda.shape[1] == 7 * D + 1 else 0)

    raw_y, norm_y = spliced_lda(x), spliced_lda(normalized)

    gconst = (np.log(weights) - 0.5 * D * np.log(2 * np.pi) + 0.5 * np.log(iv).sum(1)
              - 0.5 * (mi * mi / iv).sum(1))
    loglikes = gconst[None, :] + norm_y @ mi.T - 0.5 * (norm_y ** 2) @ iv.T

    sigma_inv_M = [S @ m for S, m in zip(sigma_inv, M)]
    U = [m.T @ S @ m for S, m in zip(sigma_inv, M)]
    ivector_dim = M[0].shape[1]
    p_s = float(np.float32(p))
    max_count = 100.0
    L = np.zeros(ivector_dim)
    L[0] = p_s
    Q = np.eye(ivector_dim)
    n = 0.0
    w = np.zeros(ivector_dim)
    w[0] = p
    done = 0

    def prior_scale(count):
        return max(count, max_count) / max_count

    def accumulate(frames):
        nonlocal L, Q, n
        tot = 0.0
        for t in frames:
            ll = loglikes[t]
            best = ll.max()
            cand = [(g, np.exp(ll[g] - best)) for g in range(len(ll)) if ll[g] > best + np.log(0.025)]
            cand.sort(key=lambda e: -e[1])
            cand = cand[:5]
            total = sum(v for _, v in cand)
            while len(cand) > 1 and cand[-1][1] < 0.025 * total:
                total -= cand[-1][1]
                cand.pop()
            for g, v in cand:
                gamma = 0.1 * v / total
                L += sigma_inv_M[g].T @ (gamma * raw_y[t])
                Q += gamma * U[g]
                tot += gamma
        change = prior_scale(n + tot) - prior_scale(n)
        n += tot
        L[0] += p_s * change
        Q += change * np.eye(ivector_dim)

    def solve():
        nonlocal w
        r = Q @ w - L
        d = -r
        r2 = r @ r
        r2_recompute = r2
        for _ in range(min(15, ivector_dim)):
            Qd = Q @ d
            alpha = r2 / (d @ Qd)
            w = w + alpha * d
            r = r + alpha * Qd
            r2_new = r @ r
            if r2_new < 1e-4 * r2_recompute or r2_new * 1e-4 > r2_recompute:
                r = Q @ w - L
                r2_new = r @ r
                r2_recompute = r2_new
            d = (r2_new / r2) * d - r
            r2 = r2_new

    lines = []

    def request(frame):
        nonlocal done
        if frame >= done:
            accumulate(range(done, frame + 1))
            done = frame + 1
            solve()
        out = w.copy()
        out[0] -= p
        lines.append("%d %s" % (frame, " ".join("%.9g" % v for v in out)))

    for m in range(batch, T + 1, batch):
        if m - 4 >= 0:
            request(m - 4)
    request(T - 1)
    open(out_path, "w").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
