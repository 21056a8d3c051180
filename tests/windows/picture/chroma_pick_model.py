#!/usr/bin/env python3
"""Independent numpy model of taking a key colour from a live frame.

Reads {"cases": [{"name", "width", "frame": [words...], "point": [x, y],
"shown": [colour, low, high]}]} and writes per case one line
"pick <n> <name> colour low high": the frame's colour at the point made opaque, and the
luminance window moved from the shown key colour's luminance to the picked one's, keeping
the distances below and above the key and the window's width inside 0 ... 255.
Luminance is R/4 + B/8 + (G + G/4)/2 with every division truncating.
"""
import json
import sys

import numpy as np


def luminance(word):
    r = (word >> 16) & 255
    g = (word >> 8) & 255
    b = word & 255
    return r // 4 + b // 8 + (g + g // 4) // 2


def pick(case):
    frame = np.array(case["frame"], dtype=np.uint64).reshape(-1, case["width"])
    x, y = case["point"]
    picked = int(frame[y, x]) & 0xFFFFFF | 0xFF000000
    shown, low, high = case["shown"]
    key = luminance(shown)
    below, above = key - low, high - key
    if above < 0:
        below, above = below + above, 0
    if below < 0:
        below, above = 0, high - low
    target = luminance(picked)
    new_low, new_high = target - below, target + above
    if new_high > 255:
        new_low, new_high = 255 - below - above, 255
    if new_low < 0:
        new_low, new_high = 0, below + above
    return picked, new_low, new_high


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)["cases"]
    with open(sys.argv[2], "w") as out:
        for n, case in enumerate(cases):
            colour, low, high = pick(case)
            out.write("pick %d %s %d %d %d\n" % (n, case["name"], colour, low, high))


if __name__ == "__main__":
    main()
