#!/usr/bin/env python3
"""Independent numpy model of the canvas view's drawing.

Reads the cases a test wrote as JSON ({"cases": [{"name", "kind", "width", "height", ...}]})
and writes one line per case: "view <n> <name>" followed by r, g, b of each view pixel, row by
row. Pictures are lists of 32-bit ARGB words (non-premultiplied; alpha 0 is transparent).

Kinds:
  checker   "picture" laid over the grey checkerboard (0x404040 and 0xC0C0C0, dark cell at the
            top-left) of cells "cell" x "cell" pixels by the byte rule of the flatten: each
            channel c moves toward the grey g by (g - c) (256 - alpha) / 256, rounded down.
  quality   an opaque "picture" of twice the view's width and height, each view pixel the mean
            of its 2 x 2 block.
  onion     two opaque onion layers "first" and "second" of equal weight: their even mean, put
            behind a transparent canvas and shown on white.
  mixed     the two eyes "first" and "second" mixed half and half.
"""
import json
import sys

import numpy as np


def split(words):
    p = np.array(words, dtype=np.uint64)
    a = ((p >> 24) & 255).astype(np.float64) / 255.0
    c = np.stack([((p >> 16) & 255), ((p >> 8) & 255), (p & 255)]).astype(np.float64)
    return a, c


def checker(case):
    w, h, cell = case["width"], case["height"], case["cell"]
    a, c = split(case["picture"])
    ys, xs = np.divmod(np.arange(w * h), w)
    dark = ((xs // cell) + (ys // cell)) % 2 == 0
    grey = np.where(dark, 0x40, 0xC0).astype(np.float64)
    k = 256 - np.round(a * 255)
    return c + np.floor((grey - c) * k / 256)


def quality(case):
    w, h = case["width"], case["height"]
    _, c = split(case["picture"])
    c = c.reshape(3, 2 * h, 2 * w)
    return c.reshape(3, h, 2, w, 2).mean(axis=(2, 4)).reshape(3, w * h)


def onion(case):
    _, first = split(case["first"])
    _, second = split(case["second"])
    return (first + second) / 2


def mixed(case):
    _, first = split(case["first"])
    _, second = split(case["second"])
    return (first + second) / 2


MODELS = {"checker": checker, "quality": quality, "onion": onion, "mixed": mixed}


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)["cases"]
    with open(sys.argv[2], "w") as out:
        for n, case in enumerate(cases):
            c = MODELS[case["kind"]](case)
            values = " ".join("%.3f" % v for v in c.T.reshape(-1))
            out.write("view %d %s %s\n" % (n, case["name"], values))


if __name__ == "__main__":
    main()
