#!/usr/bin/env python3
"""Independent numpy model of the canvas's sublayer compose.

Reads the cases a test wrote as JSON ({"cases": [{"name", "layers": [{"pixels", "opacity",
"linear"}]}]}) and writes one line per case: "compose <n> <name>" followed by a, r, g, b for each
pixel. Layers are laid over in turn with non-premultiplied colours, plainly or in squared light;
each layer's alpha is first scaled by the byte rule (o + 1) a / 256, and every intermediate
picture is cut down to bytes, as the canvas stores it.
"""
import json
import sys

import numpy as np


def channels(words):
    p = np.array(words, dtype=np.uint64)
    a = (p >> 24).astype(np.float64)
    clear = a == 0
    r = ((p >> 16) & 255).astype(np.float64)
    g = ((p >> 8) & 255).astype(np.float64)
    b = (p & 255).astype(np.float64)
    r[clear] = g[clear] = b[clear] = 0
    return a, np.stack([r, g, b])


def compose(layers, n):
    acc_a = np.zeros(n)
    acc_c = np.zeros((3, n))
    for layer in layers:
        a, c = channels(layer["pixels"])
        a = np.floor((layer["opacity"] + 1) * a / 256) / 255
        na = acc_a + (1 - acc_a) * a
        k = np.divide(a, na, out=np.zeros(n), where=na > 0)
        if layer["linear"]:
            mixed = np.sqrt(acc_c ** 2 + (c ** 2 - acc_c ** 2) * k)
        else:
            mixed = acc_c + (c - acc_c) * k
        first = acc_a == 0
        mixed[:, first] = c[:, first]
        na = np.where(first, a, na)
        nothing = na <= 0
        mixed[:, nothing] = 0
        acc_a = np.floor(na * 255 + 1e-9) / 255
        acc_c = np.floor(mixed)
    return acc_a * 255, acc_c


def main():
    cases = json.load(open(sys.argv[1]))["cases"]
    with open(sys.argv[2], "w") as out:
        for n, case in enumerate(cases):
            count = len(case["layers"][0]["pixels"]) if case["layers"] else 0
            a, c = compose(case["layers"], count)
            values = np.stack([a, c[0], c[1], c[2]]).T.reshape(-1)
            out.write("compose %d %s %s\n" % (n, case["name"], " ".join("%.3f" % v for v in values)))


main()
