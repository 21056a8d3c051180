#!/usr/bin/env python3
"""Independent numpy model of the live video's averaging filter, and a writer of PNG frames.

Model mode: reads {"cases": [{"name", "format", "frames": [[words...], ...]}]} and writes one line
per frame: "average <n> <name>" with the frame's words after the filter. Each channel (only the
G byte of grey frames, format 4) becomes the floor of the mean of its value and the three values
the filter kept: the raw values of the three frames before, the first frame standing in for the
frames before it.

PNG mode (first argument "png"): writes each frame of {"width", "height", "frames"} as an RGB
PNG <folder>/frame<k>.png with zlib, no other library.
"""
import json
import struct
import sys
import zlib

import numpy as np


def average(case):
    grey = case["format"] == 4
    shifts = [8] if grey else [16, 8, 0]
    frames = [np.array(f, dtype=np.uint64) for f in case["frames"]]
    out = []
    for k, frame in enumerate(frames):
        before = [frames[max(k - j, 0)] for j in (1, 2, 3)]
        result = frame.copy()
        for s in shifts:
            mask = np.uint64(255 << s)
            total = (frame & mask) >> np.uint64(s)
            for b in before:
                total = total + ((b & mask) >> np.uint64(s))
            result = (result & ~mask & np.uint64(0xFFFFFFFF)) | ((total // np.uint64(4)) << np.uint64(s))
        out.append(result)
    return out


def png(width, height, words, path):
    rows = b""
    for y in range(height):
        rows += b"\x00"
        for x in range(width):
            p = words[y * width + x]
            rows += bytes([(p >> 16) & 255, (p >> 8) & 255, p & 255])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def main():
    if sys.argv[1] == "png":
        with open(sys.argv[2]) as f:
            spec = json.load(f)
        for k, frame in enumerate(spec["frames"]):
            png(spec["width"], spec["height"], frame, "%s/frame%d.png" % (sys.argv[3], k))
        return
    with open(sys.argv[1]) as f:
        cases = json.load(f)["cases"]
    with open(sys.argv[2], "w") as out:
        n = 0
        for case in cases:
            for frame in average(case):
                out.write("average %d %s %s\n" % (n, case["name"], " ".join(str(int(v)) for v in frame)))
                n += 1


if __name__ == "__main__":
    main()
