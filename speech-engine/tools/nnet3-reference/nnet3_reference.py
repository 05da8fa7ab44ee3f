#!/usr/bin/python3
"""Independent numpy reference for the looped network decodable.

Reads a random TDNN-F network in the binary network format (as written by
write_random_tdnnf), makes random features and per-frame i-vectors, and
computes the per-frame outputs the online decodable must give when the
features arrive in pieces of a given number of frames: each i-vector slot
(a multiple of the chunk size C) holds the i-vector of the chunk in which
the slot first entered an input window, taken at the frames ready then.

Usage: /usr/bin/python3 nnet3_reference.py MODEL OUT_DIR
Writes OUT_DIR/features.txt, ivectors.txt and expected_piece_<P>.txt as
text matrices.
"""
import re
import struct
import sys

import numpy as np

SF = 3             # frame subsampling factor
CHUNK = 24         # frames per chunk (already a multiple of SF)
NUM_FRAMES = 160   # input frames of the utterance
PIECES = [NUM_FRAMES, 7]  # frames per piece: the whole utterance, and small pieces


class Reader:
    """The binary encoding: tokens end with a space, numbers carry a size byte."""

    def __init__(self, data):
        self.data, self.pos = data, 0

    def token(self):
        end = self.data.index(b" ", self.pos)
        tok = self.data[self.pos:end].decode()
        self.pos = end + 1
        return tok

    def expect(self, tok):
        got = self.token()
        if got != tok:
            raise ValueError("expected %s, got %s" % (tok, got))

    def int32(self):
        size = self.data[self.pos]
        assert size == 4
        v = struct.unpack_from("<i", self.data, self.pos + 1)[0]
        self.pos += 5
        return v

    def real(self):
        size = self.data[self.pos]
        fmt = "<f" if size == 4 else "<d"
        v = struct.unpack_from(fmt, self.data, self.pos + 1)[0]
        self.pos += 1 + size
        return v

    def boolean(self):
        c = chr(self.data[self.pos])
        self.pos += 1
        return c == "T"

    def vector(self):
        self.expect("FV")
        n = self.int32()
        v = np.frombuffer(self.data, np.float32, n, self.pos).astype(np.float64)
        self.pos += 4 * n
        return v

    def matrix(self):
        self.expect("FM")
        rows, cols = self.int32(), self.int32()
        m = np.frombuffer(self.data, np.float32, rows * cols, self.pos).astype(np.float64)
        self.pos += 4 * rows * cols
        return m.reshape(rows, cols)

    def int_vector(self):
        assert self.data[self.pos] == 4
        n = struct.unpack_from("<i", self.data, self.pos + 1)[0]
        v = list(struct.unpack_from("<%di" % n, self.data, self.pos + 5))
        self.pos += 5 + 4 * n
        return v


def read_component(r):
    """Returns (type, fields) with the fields the forward pass needs."""
    kind = r.token()[1:-1]
    fields = {}
    while True:
        tok = r.token()
        if tok == "</%s>" % kind:
            return kind, fields
        name = tok[1:-1]
        if name in ("LinearParams", "Params"):
            fields[name] = r.matrix()
        elif name in ("BiasParams", "StatsMean", "StatsVar", "ValueAvg", "DerivAvg", "OderivRms"):
            fields[name] = r.vector()
        elif name == "TimeOffsets":
            fields[name] = r.int_vector()
        elif name in ("Dim", "BlockDim", "RankIn", "RankOut", "UpdatePeriod", "TimePeriod"):
            fields[name] = r.int32()
        elif name in ("RankInOut",):
            fields[name] = (r.int32(), r.int32())
        elif name in ("AlphaInOut",):
            fields[name] = (r.real(), r.real())
        elif name in ("UseNaturalGradient", "TestMode", "IsGradient"):
            fields[name] = r.boolean()
        elif name == "Continuous":
            fields[name] = True
        else:
            fields[name] = r.real()


def read_network(path):
    data = open(path, "rb").read()
    assert data[:2] == b"\0B"
    r = Reader(data)
    r.pos = 2
    r.expect("<Nnet3>")
    end = data.index(b"\n\n", r.pos)
    lines = data[r.pos:end].decode().strip().split("\n")
    r.pos = end + 2
    r.expect("<NumComponents>")
    components = {}
    for _ in range(r.int32()):
        r.expect("<ComponentName>")
        name = r.token()
        components[name] = read_component(r)
    r.expect("</Nnet3>")
    nodes = {}
    for line in lines:
        kv = dict(re.findall(r"(\S+)=(.*?)(?=\s+\S+=|$)", line))
        nodes[kv["name"]] = (line.split()[0], kv)
    return nodes, components


def parse_descriptor(text):
    """A descriptor as nested tuples: ('node', n), ('Append', ...), ..."""
    tokens = re.findall(r"[(),]|[^\s(),]+", text)
    pos = [0]

    def expr():
        tok = tokens[pos[0]]
        pos[0] += 1
        if pos[0] < len(tokens) and tokens[pos[0]] == "(":
            pos[0] += 1
            args = []
            while True:
                if tokens[pos[0]] not in (",", ")"):
                    args.append(expr())
                if tokens[pos[0]] == ")":
                    pos[0] += 1
                    return (tok, args)
                pos[0] += 1  # ','
        if re.match(r"^-?[0-9.e+-]+$", tok) and not tok[0].isalpha():
            return ("number", float(tok))
        return ("node", tok)

    return expr()


class Network:
    def __init__(self, path):
        self.nodes, self.components = read_network(path)
        self.descriptors = {name: parse_descriptor(kv["input"])
                            for name, (kind, kv) in self.nodes.items() if "input" in kv}

    def evaluate(self, features, slot_ivector, num_outputs):
        """Rows of 'output' at t = SF * f, f < num_outputs."""
        cache = {}
        last = features.shape[0] - 1

        def desc(d, t):
            kind, args = d
            if kind == "node":
                return node(args, t)
            if kind == "Append":
                return np.concatenate([desc(a, t) for a in args])
            if kind == "Sum":
                return desc(args[0], t) + desc(args[1], t)
            if kind == "Offset":
                return desc(args[0], t + int(args[1][1]))
            if kind == "Scale":
                return args[0][1] * desc(args[1], t)
            if kind == "ReplaceIndex":
                # The looped decodable reads the i-vector of slot floor(t/C)*C.
                assert args[0] == ("node", "ivector")
                return slot_ivector(t // CHUNK * CHUNK)
            raise ValueError(kind)

        def node(name, t):
            key = (name, t)
            if key in cache:
                return cache[key]
            kind, kv = self.nodes[name]
            if kind == "input-node":
                value = features[min(max(t, 0), last)] if name == "input" else slot_ivector(t)
            else:
                value = component(kv["component"], self.descriptors[name], t)
            cache[key] = value
            return value

        def component(cname, d, t):
            kind, f = self.components[cname]
            if kind == "TdnnComponent":
                x = np.concatenate([desc(d, t + o) for o in f["TimeOffsets"]])
                y = f["LinearParams"] @ x
                return y + f["BiasParams"] if f["BiasParams"].size else y
            x = desc(d, t)
            if kind in ("FixedAffineComponent", "NaturalGradientAffineComponent",
                        "AffineComponent"):
                return f["LinearParams"] @ x + f["BiasParams"]
            if kind == "LinearComponent":
                return f["Params"] @ x
            if kind == "RectifiedLinearComponent":
                return np.maximum(x, 0)
            if kind == "BatchNormComponent":
                scale = f["TargetRms"] / np.sqrt(f["StatsVar"] + f["Epsilon"])
                blocks = x.reshape(-1, f["BlockDim"])
                return ((blocks - f["StatsMean"]) * scale).reshape(-1)
            if kind in ("GeneralDropoutComponent", "NoOpComponent"):
                return x
            raise ValueError(kind)

        return np.array([desc(self.descriptors["output"], SF * f) for f in range(num_outputs)])


def model_context(network):
    """Left/right context of 'output', by longest paths over the offsets."""
    memo = {}

    def desc_range(d):
        kind, args = d
        if kind == "node":
            return node_range(args)
        if kind == "Offset":
            lo, hi = desc_range(args[0])
            return lo + int(args[1][1]), hi + int(args[1][1])
        if kind == "Scale":
            return desc_range(args[1])
        if kind == "ReplaceIndex":
            return 0, 0
        ranges = [desc_range(a) for a in args]
        return min(r[0] for r in ranges), max(r[1] for r in ranges)

    def node_range(name):
        if name not in memo:
            kind, kv = network.nodes[name]
            if kind == "input-node":
                memo[name] = (0, 0)
            else:
                lo, hi = desc_range(network.descriptors[name])
                _, f = network.components[kv["component"]]
                offsets = f.get("TimeOffsets", [0])
                memo[name] = (lo + min(offsets), hi + max(offsets))
        return memo[name]

    lo, hi = desc_range(network.descriptors["output"])
    return -lo, hi


def slot_rule(num_frames, piece, left, right, ivectors):
    """The i-vector of every slot: the one of the chunk where the slot first
    entered an input window, taken when that chunk was computed."""
    slots = {}
    chunks_done = 0
    num_outputs = (num_frames + SF - 1) // SF
    ready = 0
    while chunks_done * (CHUNK // SF) < num_outputs:
        ready = min(num_frames, ready + piece)
        finished = ready == num_frames
        if finished:
            frames_ready = num_outputs
        else:
            frames_ready = max(0, ready - right) // CHUNK * (CHUNK // SF)
        while chunks_done * (CHUNK // SF) < frames_ready:
            k = chunks_done
            begin, end = (-left, CHUNK + right) if k == 0 else (k * CHUNK + right,
                                                               (k + 1) * CHUNK + right)
            value = ivectors[ready - 1]  # the i-vector feature's latest frame
            for t in range(begin, end):
                slots.setdefault(t // CHUNK * CHUNK, value)
            chunks_done += 1
    return slots, num_outputs


def write_matrix(path, m):
    with open(path, "w") as out:
        out.write(" [")
        for row in m:
            out.write("\n  " + " ".join("%.9g" % v for v in row))
        out.write(" ]\n")


def main():
    model_path, out_dir = sys.argv[1], sys.argv[2]
    network = Network(model_path)
    left, right = model_context(network)
    rng = np.random.RandomState(5)
    features = rng.normal(0, 1, (NUM_FRAMES, 40)).astype(np.float32).astype(np.float64)
    ivectors = rng.normal(0, 1, (NUM_FRAMES, 100)).astype(np.float32).astype(np.float64)
    write_matrix(out_dir + "/features.txt", features)
    write_matrix(out_dir + "/ivectors.txt", ivectors)
    for piece in PIECES:
        slots, num_outputs = slot_rule(NUM_FRAMES, piece, left, right, ivectors)
        out = network.evaluate(features, lambda s: slots[s], num_outputs)
        write_matrix("%s/expected_piece_%d.txt" % (out_dir, piece), out)
        print("piece %d: %d x %d outputs, context %d/%d" % (piece, out.shape[0], out.shape[1],
                                                           left, right))


if __name__ == "__main__":
    main()
