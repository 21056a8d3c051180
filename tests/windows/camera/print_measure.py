#!/usr/bin/env python3
"""Measures a printed camera field on a page rendered by Ghostscript as a binary PPM: the
bounding box of the field frame's colour (dark blue, 0, 0, 63). Reads {"ppm": path} as JSON;
writes "box 0 frame width height"."""
import json
import sys

import numpy as np


def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end] if not fields else int(data[at:end]))
        at = end
    width, height = fields[1], fields[2]
    pixels = np.frombuffer(data[at + 1:at + 1 + width * height * 3], dtype=np.uint8)
    return pixels.reshape(height, width, 3).astype(int)


def main():
    case = json.load(open(sys.argv[1]))
    image = read_ppm(case["ppm"])
    frame = (np.abs(image[:, :, 0]) <= 8) & (np.abs(image[:, :, 1]) <= 8) & (np.abs(image[:, :, 2] - 63) <= 8)
    ys, xs = np.nonzero(frame)
    with open(sys.argv[2], "w") as out:
        if len(xs) == 0:
            out.write("box 0 frame 0 0\n")
        else:
            out.write("box 0 frame %d %d\n" % (xs.max() - xs.min() + 1, ys.max() - ys.min() + 1))


if __name__ == "__main__":
    main()
