#!/usr/bin/env python3
"""Independent numpy model of the live video's averaging filter, and a writer of PNG frames.

Model mode: reads {"cases": [{"name", "format", "frames": [[words...], ...]}]} and writes one line
per frame: "average <n> <name>" with the frame's words after the filter. Each channel (only the
G byte of grey frames, format 4) becomes the floor of the mean of its value and the values of the
three frames before, the first frame standing in for the frames before it. In the luma form
(format 5: luma in the G byte, colour differences in bytes 2 and 3) each difference becomes the
mean of the 8-bit sums luma + difference less the mean luma, modulo 256.

PNG mode (first argument "png"): writes each frame of {"width", "height", "frames"} as an RGB
PNG <folder>/frame<k>.png with zlib, no other library.
"""
import json
import struct
import sys
import zlib

import numpy as np


def byte(words, s):
    return (words >> np.uint64(s)) & np.uint64(255)


def average(case):
    fmt = case["format"]
    frames = [np.array(f, dtype=np.uint64) for f in case["frames"]]
    out = []
    for k, frame in enumerate(frames):
        window = [frame] + [frames[max(k - j, 0)] for j in (1, 2, 3)]
        result = frame.copy()

        def put(result, s, value):
            mask = np.uint64(255 << s)
            return (result & ~mask & np.uint64(0xFFFFFFFF)) | ((value & np.uint64(255)) << np.uint64(s))

        if fmt == 5:
            luma = sum(byte(f, 8) for f in window) // np.uint64(4)
            result = put(result, 8, luma)
            for s in (16, 24):
                sums = sum((byte(f, 8) + byte(f, s)) & np.uint64(255) for f in window) // np.uint64(4)
                result = put(result, s, (sums + np.uint64(256) - luma) & np.uint64(255))
        else:
            for s in ([8] if fmt == 4 else [16, 8, 0]):
                result = put(result, s, sum(byte(f, s) for f in window) // np.uint64(4))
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
            sequence = json.load(f)
        for k, frame in enumerate(sequence["frames"]):
            png(sequence["width"], sequence["height"], frame, "%s/frame%d.png" % (sys.argv[3], k))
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
