#!/usr/bin/python3
"""Independent numpy models of the PCM converters and the volume envelope, for the C++ tests.

Usage: sound_models.py INPUT.json OUTPUT.txt. The input holds "converters" (left and right
value lists) and "envelopes" (volume commands with the layer's group set and the number of
frames to evaluate); the output has one line per result: "converter CASE NAME bytes..." with
the expected bytes, and "envelope CASE SIDE gains..." with the expected gain of every frame.
"""
import json
import sys

import numpy as np


def converters(case):
    left = np.array(case["left"], dtype=np.int64)
    right = np.array(case["right"], dtype=np.int64)

    def u8(v):
        return np.clip(np.floor_divide(v + 32768, 256), 0, 255).astype(np.uint8)

    def s16(v):
        return np.clip(v, -32768, 32767).astype("<i2")

    out = {}
    out["u8_mono"] = np.clip(np.floor_divide(left + right + 65536, 512), 0, 255).astype(np.uint8)
    out["u8_mono_left"] = u8(left)
    out["u8_stereo"] = np.stack([u8(left), u8(right)], axis=1).reshape(-1)
    out["u8_stereo_left"] = np.stack([u8(left), u8(left)], axis=1).reshape(-1)
    out["s16_mono"] = s16(np.floor_divide(left + right, 2))
    out["s16_mono_left"] = s16(left)
    out["s16_stereo"] = np.stack([s16(left), s16(right)], axis=1).reshape(-1)
    out["s16_stereo_left"] = np.stack([s16(left), s16(left)], axis=1).reshape(-1)
    return {k: list(v.tobytes()) for k, v in out.items()}


def level_gain(level, wide):
    return level * 8 if wide else (level + (level >> 7)) * 4


def envelope(case):
    frames = np.arange(case["frames"], dtype=np.float64)
    groups = case["groups"]
    sums = {"left": np.zeros_like(frames), "right": np.zeros_like(frames)}
    covered = {"left": np.zeros(frames.shape, bool), "right": np.zeros(frames.shape, bool)}
    for c in case["commands"]:
        code = c["code"]
        if (code >> 30) != 1:
            continue
        letter = chr((code >> 24) & 0x7F)
        sides = {"I": ["left"], "J": ["right"], "H": ["left", "right"]}.get(letter)
        if not sides:
            continue
        group = (code >> 16) & 0x7F or c["own_group"]
        if not (groups[group // 32] >> (group % 32)) & 1:
            continue
        wide = bool(code & 0x800000)
        a = level_gain(code & 0xFF, wide)
        b = level_gain((code >> 8) & 0xFF, wide)
        p, n = c["start"], c["length"]
        inside = (frames >= p) & (frames < p + n)
        value = a + (b - a) * (frames - p) / n
        for side in sides:
            sums[side] = np.where(inside, sums[side] + value, sums[side])
            covered[side] |= inside
    out = {}
    for side in ("left", "right"):
        gain = np.minimum(np.minimum(sums[side], 0xFFFE) * 1029 / 1024, 0xFFFF)
        out[side] = np.where(covered[side], gain, 1029).tolist()
    return out


def main():
    with open(sys.argv[1]) as f:
        data = json.load(f)
    with open(sys.argv[2], "w") as f:
        for i, case in enumerate(data.get("converters", [])):
            for name, values in converters(case).items():
                f.write(f"converter {i} {name} {' '.join(map(str, values))}\n")
        for i, case in enumerate(data.get("envelopes", [])):
            for side, values in envelope(case).items():
                f.write(f"envelope {i} {side} {' '.join(f'{v:.6f}' for v in values)}\n")


if __name__ == "__main__":
    main()
