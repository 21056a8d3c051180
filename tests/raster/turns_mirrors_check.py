#!/usr/bin/env python3
"""Rebuilds the turns and mirrors with numpy, independently of the C++ code, and compares.

Input: a text file of lines "name w h input... result..." (hex words) written by the turns
and mirrors test. Exits 0 when every result matches, 1 with the mismatches listed otherwise.
"""
import sys

import numpy as np


def expected(name, picture):
    if name == "clockwise":
        return np.rot90(picture, k=-1)
    if name == "anticlockwise":
        return np.rot90(picture, k=1)
    if name == "mirror":
        return np.fliplr(picture)
    if name == "flip":
        return np.flipud(picture)
    if name == "reverse":
        return np.flip(picture.reshape(-1)).reshape(picture.shape)
    raise ValueError(name)


def main(path):
    failures = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            name, w, h = fields[0], int(fields[1]), int(fields[2])
            words = np.array([int(v, 16) for v in fields[3:]], dtype=np.uint32)
            picture = words[: w * h].reshape(h, w)
            result = words[w * h:]
            want = expected(name, picture).reshape(-1)
            if not np.array_equal(want, result):
                failures.append(f"{name} {w}x{h}")
    for failure in failures[:20]:
        print("mismatch:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
