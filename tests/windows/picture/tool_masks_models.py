#!/usr/bin/env python3
"""Independent models of the painting tools' masks.

Reads the cases a test wrote as JSON and writes one line of numbers per expected result:
"<kind> <case> <name> values...".

edge: sublayer pictures (raw 32-bit words, width x height, the ones the mask reads) and an
optional picture standing for the current one; every pair of horizontal or vertical
neighbours whose words differ raises both bytes to the larger coverage of the two (alpha, or the
strength byte of a palette colour when the alpha is 0).

flood: the sublayers after the current one, the current one and those before it (each list in
the order the walk reads them), a seed and a tolerance. Each later sublayer bars the pixels
whose colour differs from its colour under the seed (clear when that colour's half coverage is
within the tolerance); of the current and earlier ones the first with colour under the seed bars
the pixels that differ from it, each clear one before it bars its covered pixels. The region is
the 4-connected part of the unbarred pixels that holds the seed (scipy.ndimage.label), 255
inside, 0 outside.

feather: an "Unfocus:" value u with the picture's size and field aspect fraction fa; the feather
across columns a = 1.75 u (each part rounded down) and rows b = a scaled by the picture's pixel
height, at most 2a (then a follows b back), rounded to nearest.
"""
import json
import sys

import numpy as np
from scipy import ndimage

CLEAR = 0x0000FFFF


def coverage(words):
    alpha = (words >> 24) & 0xFF
    strength = (words >> 16) & 0xFF
    return np.where(alpha != 0, alpha, strength)


def edge(case):
    w, h = case["width"], case["height"]
    mask = np.zeros((h, w), dtype=np.int64)
    pictures = [np.array(p, dtype=np.int64).reshape(h, w) for p in case["pictures"]]
    for p in pictures:
        c = coverage(p)
        horizontal = p[:, 1:] != p[:, :-1]
        hv = np.where(horizontal, np.maximum(c[:, 1:], c[:, :-1]), 0)
        mask[:, 1:] = np.maximum(mask[:, 1:], hv)
        mask[:, :-1] = np.maximum(mask[:, :-1], hv)
        vertical = p[1:, :] != p[:-1, :]
        vv = np.where(vertical, np.maximum(c[1:, :], c[:-1, :]), 0)
        mask[1:, :] = np.maximum(mask[1:, :], vv)
        mask[:-1, :] = np.maximum(mask[:-1, :], vv)
    return mask.ravel()


def differs(p, colour, t):
    """The pixels of p that the colour does not take in at tolerance t."""
    if colour > 0xFFFFFF:
        direct = p > 0xFFFFFF
        d = [((p >> s) & 0xFF) - ((colour >> s) & 0xFF) for s in (24, 16, 8, 0)]
        distance = 2 * d[0] ** 2 + 2 * d[1] ** 2 + 3 * d[2] ** 2 + d[3] ** 2
        return ~direct | (distance > 8 * t * t)
    if colour == CLEAR:
        return coverage(p) > t
    return (p > 0xFFFFFF) | (((p ^ colour) & 0xFFFF) != 0)


def half_coverage(c):
    if c >= 0x01000000:
        return c >> 25
    if c >= 0x00010000:
        return (c >> 17) & 0x7F
    return 0


def flood(case):
    w, h = case["width"], case["height"]
    x, y, t = case["x"], case["y"], case["tolerance"]
    barred = np.zeros((h, w), dtype=bool)
    for words in case["after"]:
        p = np.array(words, dtype=np.int64).reshape(h, w)
        c = int(p[y, x])
        if half_coverage(c) <= t:
            c = CLEAR
        barred |= differs(p, c, t)
    for words in case["before"]:
        p = np.array(words, dtype=np.int64).reshape(h, w)
        f = int(p[y, x])
        barred |= differs(p, f, t)
        if f != CLEAR:
            break
    barred[y, x] = False
    labels, _ = ndimage.label(~barred, structure=[[0, 1, 0], [1, 1, 1], [0, 1, 0]])
    return np.where(labels == labels[y, x], 255, 0).ravel()


def feather(case):
    u, w, h, fa = case["unfocus"], case["width"], case["height"], case["aspect"]
    a = u + u // 2 + u // 4
    if a == 0:
        return [0, 0]
    # The picture's height in pixels of its width (f), from the field aspect.
    f = w * (65536 - fa) // fa if 0 < fa < 65536 else 0
    b = h * a if f <= 0 else int(np.floor((h * a + f // 2) / f))
    if b > 2 * a:
        b = 2 * a
        g = max(fa * h // (65536 - fa), 1) if 0 < fa < 65536 else 1
        a = int(np.floor((w * b + g // 2) / g))
    return [a, 0 if a == 0 else b]


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    with open(sys.argv[2], "w") as out:
        for kind, model in (("edge", edge), ("flood", flood), ("feather", feather)):
            for i, case in enumerate(cases.get(kind, [])):
                values = model(case)
                out.write("%s %d %s %s\n" % (kind, i, case["name"], " ".join(str(int(v)) for v in values)))


if __name__ == "__main__":
    main()
