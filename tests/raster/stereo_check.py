#!/usr/bin/env python3
"""Rebuilds anaglyph and side-by-side stereo results with numpy, independently of the C++ code.

Input lines (hex words):
  ana MODE FLAGS n BUFFER... PICTURE... RESULT...   anaglyph of n pixel pairs (raw pictures)
  sbs MODE w LEFT... RIGHT... RESULT...             one opaque row, side by side
LEFT is the picture of the first call (into the buffer), RIGHT the picture of the second call.
Exits 0 when every result matches, 1 with the mismatches listed otherwise.
"""
import sys

import numpy as np


def split(words):
    w = np.asarray(words, dtype=np.int64)
    return (w >> 24) & 255, (w >> 16) & 255, (w >> 8) & 255, w & 255


def join(a, r, g, b):
    return (a << 24) | (r << 16) | (g << 8) | b


def anaglyph(mode, flags, buf, pic):
    buffer_keeps = {4: (1, 0, 0), 5: (1, 1, 0), 6: (0, 1, 0)}[mode]
    ba, *bc = split(buf)
    pa, *pc = split(pic)
    # Every word with alpha opens (sets to 255) the channels its eye does not keep.
    bc = [np.where((ba != 0) & (k == 0), 255, c) for c, k in zip(bc, buffer_keeps)]
    pc = [np.where((pa != 0) & (k == 1), 255, c) for c, k in zip(pc, buffer_keeps)]
    full = ba == 255
    out = []
    for d, s in zip(pc, bc):
        if flags & 0x200:  # difference
            f = np.abs(d - s)
            p = d + (((np.abs(d - s) - d) * (ba + 1)) >> 8)
        else:  # subtract: take away the complement of the second colour
            f = np.maximum(d + s - 255, 0)
            p = np.maximum(d - (((256 - s) * ba) >> 8), 0)
        out.append(np.where(full, f, p))
    result = join(pa, *out)
    # A transparent second pixel, or a transparent first pixel, leaves the (opened) first.
    keep = (ba == 0) | (pa == 0)
    return np.where(keep, join(pa, *pc), result)


def average(row):
    a, r, g, b = split(row)
    pairs = [(c[0::2][: len(row) // 2], c[1::2][: len(row) // 2]) for c in (r, g, b)]
    chans = [(x >> 1) + (y >> 1) + (x & y & 1) for x, y in pairs]
    return join(np.full(len(row) // 2, 255, dtype=np.int64), *chans)


def side_by_side(mode, w, left, right):
    g = w // 2
    left_half = average(left)
    right_half = average(right)
    if mode == 12:
        right_half = right_half[::-1]
    out = list(right_half)
    if w % 2:
        out.append(right[w - 2])
    out += list(left_half)
    return np.asarray(out, dtype=np.int64)


def main(path):
    failures = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            fields = line.split()
            kind = fields[0]
            if kind == "ana":
                mode, flags, n = int(fields[1]), int(fields[2], 16), int(fields[3])
                words = [int(v, 16) for v in fields[4:]]
                buf, pic, got = words[:n], words[n:2 * n], words[2 * n:]
                want = anaglyph(mode, flags, buf, pic)
            else:
                mode, w = int(fields[1]), int(fields[2])
                words = [int(v, 16) for v in fields[3:]]
                left, right, got = words[:w], words[w:2 * w], words[2 * w:]
                want = side_by_side(mode, w, left, right)
            if not np.array_equal(want, np.asarray(got, dtype=np.int64)):
                bad = [i for i in range(len(got)) if want[i] != got[i]][:3]
                failures.append(f"line {number} {kind} mode {fields[1]}: at {bad} "
                                f"want {[hex(int(want[i])) for i in bad]} got {[hex(got[i]) for i in bad]}")
    for failure in failures[:20]:
        print("mismatch:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
