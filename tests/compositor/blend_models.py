#!/usr/bin/env python3
"""Independent numpy models of the compositor's blend modes, transitions and timecode.

blend: pairs of opaque lower and upper channel bytes; per mode the blended channel.
fade: pairs of (frame alpha, incoming alpha) at a strength on a transparent background; the
alphas after the fades and the over.
timecode: frame numbers at a rate (frames per second x 256); the non-drop timecode digits.
"""
import json
import sys

import numpy as np


def blend(a, b):
    a = a.astype(np.int64)
    b = b.astype(np.int64)
    return {
        "add": np.minimum(a + b, 255),
        "multiply": a * b / 255.0,
        "difference": np.abs(a - b),
        "screen": 255 - (255 - a) * (255 - b) / 256.0,
        "overlay": a * (a + (256 - a) * 2 * b / 256.0) / 256.0,
    }


def main():
    cases = json.load(open(sys.argv[1]))
    out = open(sys.argv[2], "w")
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
