#!/usr/bin/env python3
"""Independent models of the renderer's resampling and area reductions.

Reads the cases a test wrote as JSON and writes one line of numbers per expected result:
"<kind> <case> <name> values...".

affine: a picture (one list of values per channel, row after row) sampled at target pixels by
Pillow's bilinear affine transform in float mode; the map gives the source position, in source
pixel centres, of each target pixel centre. With "squared" the channels are squared first and
the root is taken after sampling (linear light).

box: rows reduced from n to m pixels by a numpy box filter: each output averages the source over
its stretch [k n / m, (k + 1) n / m), colour weighted by alpha (squared first with "squared"),
alpha averaged over the area.
"""
import json
import sys

import numpy as np
from PIL import Image


def affine(case):
    w, h = case["width"], case["height"]
    tw, th = case["target_width"], case["target_height"]
    a, b, c, d, e, f = case["map"]  # u = a x + b y + c, v = d x + e y + f in pixel centres
    # Pillow samples output pixel (x, y) at input a (x + .5) + b (y + .5) + c', with input pixel
    # centres at i + .5.
    data = (a, b, c - 0.5 * a - 0.5 * b + 0.5, d, e, f - 0.5 * d - 0.5 * e + 0.5)
    out = []
    for channel in case["channels"]:
        values = np.array(channel, dtype=np.float64).reshape(h, w)
        if case["squared"]:
            values = values * values
        picture = Image.fromarray(values.astype(np.float32), mode="F")
        sampled = np.array(picture.transform((tw, th), Image.AFFINE, data, resample=Image.BILINEAR),
                           dtype=np.float64)
        if case["squared"]:
            sampled = np.sqrt(sampled)
        out.append(sampled.reshape(-1))
    return out


def box(case):
    n, m = case["n"], case["m"]
    alpha = np.array(case["alpha"], dtype=np.float64)
    weights = np.zeros((m, n))
    for k in range(m):
        lo, hi = k * n / m, (k + 1) * n / m
        for i in range(n):
            weights[k, i] = max(0.0, min(hi, i + 1) - max(lo, i))
    area = weights.sum(axis=1)
    covered = weights @ alpha
    out = [covered / area * case["alpha_scale"]]
    for channel in case["channels"]:
        values = np.array(channel, dtype=np.float64)
        if case["squared"]:
            values = values * values
        mixed = (weights @ (values * alpha)) / np.where(covered > 0, covered, 1)
        out.append(np.sqrt(mixed) if case["squared"] else mixed)
    return out


def main():
    cases = json.load(open(sys.argv[1]))
    with open(sys.argv[2], "w") as out:
        for kind, model in (("affine", affine), ("box", box)):
            for i, case in enumerate(cases.get(kind, [])):
                for k, values in enumerate(model(case)):
                    out.write("%s %d %d %s\n" % (kind, i, k, " ".join("%.4f" % v for v in values)))


main()
