#!/usr/bin/env python3
"""Checks byte-mask operations and coverage gradients against scipy and numpy.

Usage: mask_check.py MODE W H BEFORE AFTER ARGS...
BEFORE and AFTER are raw byte planes of W x H written by the paint tests. Modes:
  walk X Y COUNT L T R B    region walk from a seed: marked set, count and bounds equal the
                            4-connected component of the seed (scipy.ndimage.label)
  small THRESHOLD RESULT    small-region marking: 0xC1 on components of at most THRESHOLD pixels
                            (numpy.bincount), 0xC2 on larger ones, RESULT 41487 when any is small
  enclosed L T R B COUNT    enclosed regions: the set pixels of components, labelled inside the
                            rectangle, that touch none of its sides
  majority                  majority pass: inside the border, bit 0x40 equals a 3x3 binary
                            median filter and bit 0x02 the pixel's previous flag
  gradient TYPE ASPECT X0 Y0 X1 Y1 L T R B
                            the gradient within +-1 of a float64 model of its formulas (BEFORE is
                            all zero)
Exits 0 when everything agrees, 1 otherwise, printing the first differences.
"""
import math
import sys

import numpy as np
from scipy import ndimage

FOUR = ndimage.generate_binary_structure(2, 1)


def load(path, w, h):
    return np.fromfile(path, dtype=np.uint8).reshape(h, w)


def fail(msg):
    print(msg)
    return 1


def check_walk(before, after, x, y, count, bounds):
    labels, _ = ndimage.label((before & 0xC0) == 0x40, structure=FOUR)
    marked = (after & 0x80) != 0
    if labels[y, x] == 0:
        expect = np.zeros_like(marked)
    else:
        expect = labels == labels[y, x]
    if not np.array_equal(marked, expect):
        return fail(f"walk from {x},{y}: marked set differs at {np.argwhere(marked != expect)[:5].tolist()}")
    if count != int(expect.sum()):
        return fail(f"walk from {x},{y}: count {count}, scipy {int(expect.sum())}")
    if count:
        ys, xs = np.nonzero(expect)
        ref = [int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1]
        if bounds != ref:
            return fail(f"walk from {x},{y}: bounds {bounds}, scipy {ref}")
    return 0


def check_small(before, after, threshold, result):
    labels, n = ndimage.label(before == 0x40, structure=FOUR)
    sizes = np.bincount(labels.ravel())
    small = sizes <= threshold
    expect = np.where(labels == 0, before, np.where(small[labels], 0xC1, 0xC2)).astype(np.uint8)
    if not np.array_equal(after, expect):
        return fail(f"small regions differ at {np.argwhere(after != expect)[:5].tolist()}")
    any_small = n > 0 and bool(small[1:].any())
    if (result == 41487) != any_small:
        return fail(f"small regions: result {result}, scipy says any small = {any_small}")
    return 0


def check_enclosed(before, after, rect, count):
    l, t, r, b = rect
    sub = (before[t:b, l:r] & 0xC0) == 0x40
    labels, _ = ndimage.label(sub, structure=FOUR)
    touching = set(np.unique(labels[0, :])) | set(np.unique(labels[-1, :]))
    touching |= set(np.unique(labels[:, 0])) | set(np.unique(labels[:, -1]))
    expect = sub & ~np.isin(labels, list(touching))
    got = (after[t:b, l:r] & 0x80) != 0
    if not np.array_equal(got, expect):
        return fail(f"enclosed regions differ at {np.argwhere(got != expect)[:5].tolist()}")
    if count != int(expect.sum()):
        return fail(f"enclosed count {count}, scipy {int(expect.sum())}")
    return 0


def check_majority(before, after):
    flags = (before & 0x40) != 0
    expect = ndimage.median_filter(flags.astype(np.uint8), size=3, mode="constant") != 0
    got = (after & 0x40) != 0
    inner = (slice(1, -1), slice(1, -1))
    if not np.array_equal(got[inner], expect[inner]):
        return fail(f"majority differs at {(np.argwhere(got[inner] != expect[inner]) + 1)[:5].tolist()}")
    if not np.array_equal((after & 0x02) != 0, flags):
        return fail("majority: bit 0x02 is not the previous flag")
    return 0


def gradient_model(w, h, kind, aspect, x0, y0, x1, y1, rect):
    l, t, r, b = rect
    ys, xs = np.mgrid[t:b, l:r].astype(np.float64)
    dx, dy = x0 - x1, y0 - y1
    if 0 < aspect < 65536 and w > 0 and h > 0 and (65536 - aspect) * w // aspect > 0:
        big_b = (65536 - aspect) * w // aspect
        scale = lambda v: (abs(v) * big_b // h) * (1 if v >= 0 else -1)
        ratio = big_b / h
    else:
        scale = lambda v: v
        ratio = 1.0
    out = np.zeros((b - t, r - l), dtype=np.float64)
    if kind == 0:
        e1 = scale(scale(dy))
        s = 0
        if dy:
            s = max(s, (b - t) // abs(dy))
        if e1:
            s = max(s, (b - t) // abs(e1))
        if dx:
            s = max(s, (r - l) // abs(dx))
        f = 22 if s == 0 else max(0, 23 - s.bit_length())
        e = 255.0 * 2.0**f / (dx * dx + dy * e1)
        sw, sa = math.trunc(dx * e), math.trunc(e1 * e)
        acc = (xs - x1) * sw + (ys - y1) * sa
        v = np.floor(acc / 2.0**f)
        return np.where(v > 0, np.minimum(v, 255), 0)
    if kind == 1:
        cx, cy = 1069547520.0 / (dx * dx), 1069547520.0 / (dy * dy)
        rr = (x0 - xs) ** 2 * cx + (y0 - ys) ** 2 * cy + 1
        val = 255 - np.floor(np.floor(np.sqrt(rr)) / 128)
        return np.where(rr <= 1065369600, val, 0)
    d = scale(dy)
    e = scale(d)
    fq = scale(-dx)
    p = dx * (xs - x0) + e * (ys - y0)
    q = d * (xs - x0) + fq * (ys - y0)
    ang = np.arctan2(q, p)
    if kind == 2:
        j = np.abs(np.trunc(ang * 81.169021069))
        j = np.where(j > 255, 511 - j, j)
        return np.where((p == 0) & (q == 0), 0, j)
    g = 65025.0 / (dx * dx + d * d)
    k = (x0 - xs) ** 2 + np.trunc((y0 - ys) ** 2 * ratio * ratio) + 1
    rad = np.sqrt(k * g)
    v = np.where((p == 0) & (q == 0), np.trunc(rad), 128 - np.trunc(40.5845105346 * ang + rad))
    return np.mod(v, 256)


def check_gradient(after, w, h, args):
    kind, aspect, x0, y0, x1, y1, l, t, r, b = args
    model = gradient_model(w, h, kind, aspect, x0, y0, x1, y1, (l, t, r, b))
    got = after[t:b, l:r].astype(np.float64)
    diff = np.abs(got - model)
    if kind == 3:  # the spiral wraps: 255 and 0 are neighbours
        diff = np.minimum(diff, 256 - diff)
    if diff.max() > 1:
        bad = np.argwhere(diff > 1)[:5]
        return fail(f"gradient {kind}: differs by {diff.max()} at {[(int(c) + l, int(rw) + t) for rw, c in bad]} "
                    f"got {[int(got[tuple(i)]) for i in bad]} model {[float(model[tuple(i)]) for i in bad]}")
    outside = after.copy()
    outside[t:b, l:r] = 0
    if outside.any():
        return fail(f"gradient {kind}: bytes written outside the rectangle")
    return 0


def main(argv):
    mode, w, h = argv[1], int(argv[2]), int(argv[3])
    before, after = load(argv[4], w, h), load(argv[5], w, h)
    args = [int(a) for a in argv[6:]]
    if mode == "walk":
        return check_walk(before, after, args[0], args[1], args[2], args[3:7])
    if mode == "small":
        return check_small(before, after, args[0], args[1])
    if mode == "enclosed":
        return check_enclosed(before, after, args[0:4], args[4])
    if mode == "majority":
        return check_majority(before, after)
    if mode == "gradient":
        return check_gradient(after, w, h, args)
    return fail(f"unknown mode {mode}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
