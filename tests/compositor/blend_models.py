#!/usr/bin/env python3
"""Independent numpy models of the compositor's blend modes, transitions and timecode.

blend: pairs of opaque lower and upper channel bytes; per mode the blended channel.
fade: pairs of (frame alpha, incoming alpha) at a strength on a transparent background; the
alphas after the fades and the over.
timecode: frame numbers at a rate (frames per second x 256); the non-drop timecode digits.
golden: a frame of two entries on white: the first of two plain layers, a layer cut by a
positive mask and a multiply layer, the second of one plain layer coming in by a fade at a
strength; bars of a size at the top and bottom. The frame's channels, row by row.
"""
import json
import sys

import numpy as np


def blend(a, b):
    a = a.astype(np.int64)
    b = b.astype(np.int64)
    return {
        "add": np.minimum(a + b, 255),
        # Subtract takes away the complement of the upper colour: white takes nothing away,
        # black everything (ImageMagick's LinearBurn).
        "subtract": np.maximum(a + b - 255, 0),
        "multiply": a * b / 255.0,
        "difference": np.abs(a - b),
        "screen": 255 - (255 - a) * (255 - b) / 256.0,
        "overlay": a * (a + (256 - a) * 2 * b / 256.0) / 256.0,
    }


def split(words):
    w = np.array(words, dtype=np.int64)
    transparent = w == 0xFFFF
    a = np.where(transparent, 0, (w >> 24) & 255) / 255.0
    rgb = np.stack([(w >> 16) & 255, (w >> 8) & 255, w & 255], axis=-1).astype(float)
    return rgb, a


def over_opaque(below, words):
    rgb, a = split(words)
    return below * (1 - a[:, None]) + rgb * a[:, None]


def golden(case):
    white = np.full((len(case["plain"][0]), 3), 255.0)
    frame = white
    for words in case["plain"]:
        frame = over_opaque(frame, words)
    rgb, a = split(case["masked"])
    _, mask_alpha = split(case["mask"])
    a = a * mask_alpha
    frame = frame * (1 - a[:, None]) + rgb * a[:, None]
    rgb, a = split(case["multiply"])
    frame = frame * (1 - a[:, None]) + frame * rgb / 255.0 * a[:, None]
    incoming = over_opaque(white, case["incoming"])
    g = case["strength"]
    fade = ((255 * (g + 1)) >> 8) / 255.0
    frame = frame * (1 - fade) + incoming * fade
    w, h, bar = case["width"], case["height"], case["bar"]
    frame = frame.reshape(h, w, 3)
    frame[: bar // 2] = 0
    frame[h - (bar - bar // 2):] = 0
    return frame.reshape(-1)


def main():
    cases = json.load(open(sys.argv[1]))
    out = open(sys.argv[2], "w")
    if "golden" in cases:
        values = golden(cases["golden"])
        out.write("golden 0 frame %s\n" % " ".join("%.3f" % v for v in values))
        return
    pairs = np.array(cases["pairs"])
    for name, values in blend(pairs[:, 0], pairs[:, 1]).items():
        out.write("blend 0 %s %s\n" % (name, " ".join(str(float(v)) for v in values)))
    for i, (frame_alpha, incoming_alpha, g) in enumerate(cases["fades"]):
        fa = (frame_alpha * (256 - g)) >> 8  # frame faded to 255 - g: (255 - g + 1) / 256
        ia = (incoming_alpha * (g + 1)) >> 8 if g != 255 else incoming_alpha
        result = ia + fa * (255 - ia) / 255.0
        out.write("fade %d alpha %f\n" % (i, result))
    for i, (n, rate) in enumerate(cases["timecodes"]):
        fps = int(round(rate / 256.0))
        s = n // fps
        out.write("timecode %d digits %d %d %d %d\n" % (i, s // 3600, s // 60 % 60, s % 60, n % fps))


main()
