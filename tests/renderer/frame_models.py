#!/usr/bin/env python3
"""Independent model of a frame drawn by the 16-bit renderer, in floating point.

Reads the golden case a test wrote as JSON (32-bit pictures as 0xAARRGGBB words) and writes
"golden 0 frame r g b ..." with the expected 8-bit colour of every pixel: straight-alpha "over"
onto the white background, a layer blurred by the renderer's Gaussian kernel (rebuilt from its
formula, alpha-weighted, renormalised at the border), a layer matted by the alpha of its second
sublayer and masked by the alpha of a positive mask column, a multiply layer, and a second
entry faded in at the given share.
"""
import json
import sys

import os

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blur_models import kernel as blur_kernel  # noqa: E402


def split(words):
    w = np.array(words, dtype=np.int64)
    a = ((w >> 24) & 255) / 255.0
    rgb = np.stack([(w >> 16) & 255, (w >> 8) & 255, w & 255], axis=1).astype(np.float64)
    return rgb, a


def kernel(s):
    weights = blur_kernel(s, 65536)
    return np.array(weights[:0:-1] + weights, dtype=np.float64)


def blur_line(rgb, a, k):
    n = len(a)
    r = len(k) // 2
    out_rgb = np.zeros_like(rgb)
    out_a = np.zeros_like(a)
    for x in range(n):
        lo, hi = max(0, x - r), min(n - 1, x + r)
        w = k[lo - x + r:hi - x + r + 1]
        aw = a[lo:hi + 1] * w
        out_a[x] = aw.sum() / w.sum()
        if aw.sum() > 0:
            out_rgb[x] = (rgb[lo:hi + 1] * aw[:, None]).sum(axis=0) / aw.sum()
    return out_rgb, out_a


def blur(rgb, a, width, height, strength):
    k = kernel(strength)
    rgb = rgb.reshape(height, width, 3).copy()
    a = a.reshape(height, width).copy()
    for y in range(height):
        rgb[y], a[y] = blur_line(rgb[y], a[y], k)
    for x in range(width):
        rgb[:, x], a[:, x] = blur_line(rgb[:, x], a[:, x], k)
    return rgb.reshape(-1, 3), a.reshape(-1)


def over(frame, rgb, a):
    return frame * (1 - a[:, None]) + rgb * a[:, None]


def golden(case):
    w, h = case["width"], case["height"]
    frame = np.full((w * h, 3), 255.0)
    frame = over(frame, *split(case["base"]))
    rgb, a = split(case["soft"])
    frame = over(frame, *blur(rgb, a, w, h, case["strength"]))
    rgb, a = split(case["matted"])
    _, matte = split(case["matte"])
    _, mask = split(case["mask"])
    frame = over(frame, rgb, a * matte * mask)
    rgb, a = split(case["multiply"])
    frame = frame * (1 - a[:, None]) + frame * rgb / 255.0 * a[:, None]
    incoming = over(np.full((w * h, 3), 255.0), *split(case["incoming"]))
    share = case["share"] / 65536.0
    return (frame * (1 - share) + incoming * share).reshape(-1)


def main():
    cases = json.load(open(sys.argv[1]))
    with open(sys.argv[2], "w") as out:
        out.write("golden 0 frame %s\n" % " ".join("%.3f" % v for v in golden(cases["golden"])))


main()
