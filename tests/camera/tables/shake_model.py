#!/usr/bin/env python3
"""Writes shake_cases.h: movers before and after the random shake, computed here from the
description of the generator and the offsets, independently of the C++ code.

The generator is next(X) = (1493 X + 1789597) mod 2^21; the position stream starts at
C = next(seed mod 2^21), the scale stream at C xor 2, the angle stream at C xor 1. An angle
drawn from r is r * 2 pi / 2^21. Offsets are U * amplitude / 2^21 - amplitude * bias / 240
(for the random walk the factor is amplitude / (largest - smallest) of the walk's range),
added to the stored words rounded half up. Frames of a direct mover turn and scale their
pair (b, a) through its angle and length.

Run from this folder: /usr/bin/python3 shake_model.py > shake_cases.h
"""
import math

R = 2 ** 21
HALF = 2 ** 20
ONE = 131072.0


def nxt(x):
    return (1493 * x + 1789597) % R


def angle_of(r):
    return r * math.tau / R


def fixed(v):
    return math.floor(v * ONE + 0.5)


def add(word, offset):
    return word + math.floor(offset + 0.5)


class Shake:
    def __init__(self, seed, amps, pmode, xbias, ybias, smode, sbias, amode, abias, keys):
        self.amps = amps
        self.pmode = pmode if pmode in (0, 1, 2, 3) else 0
        self.smode, self.amode = smode, amode
        self.c = nxt(seed % R)
        self.d = self.c ^ 2
        self.e = self.c ^ 1
        xa, ya, sa, aa = amps
        self.fx, self.fy = xa / R, ya / R
        self.shift = [xa * xbias / 240, ya * ybias / 240, sa * sbias / 240, aa * abias / 240]
        self.wx = self.wy = 0.0
        if self.pmode == 3 and (xa or ya):
            start = self.c
            xs, ys = [0.0], [0.0]
            for _ in range(keys):
                ux, uy = self.units()
                xs.append(ux)
                ys.append(uy)
            self.c = start
            if max(xs) - min(xs) > 0:
                self.fx = xa / (max(xs) - min(xs))
            if max(ys) - min(ys) > 0:
                self.fy = ya / (max(ys) - min(ys))
            self.wx, self.wy = -min(xs), -min(ys)

    def units(self):
        r1 = nxt(self.c)
        r2 = nxt(r1)
        if self.pmode == 1:
            while (r2 - HALF) ** 2 + (r1 - HALF) ** 2 > 2 ** 40:
                self.c = r2
                r1 = nxt(self.c)
                r2 = nxt(r1)
            u = (r1, r2)
        elif self.pmode == 2:
            phi, rho = angle_of(r1), r2 >> 1
            u = (HALF + rho * math.sin(phi), HALF + rho * math.cos(phi))
        elif self.pmode == 3:
            phi = angle_of(r1)
            self.wx += r2 * math.sin(phi)
            self.wy += r2 * math.cos(phi)
            u = (self.wx, self.wy)
        else:
            u = (r1, r2)
        self.c = r2
        return u

    @staticmethod
    def stream(state, mode):
        r = nxt(state)
        if mode != 1:
            return r, r
        r2 = nxt(r)
        return HALF + math.sin(angle_of(r)) * (r2 >> 1), r2

    def offsets(self):
        xa, ya, sa, aa = self.amps
        dx = dy = ds = da = 0.0
        if xa or ya:
            ux, uy = self.units()
            dx = ux * self.fx - self.shift[0]
            dy = uy * self.fy - self.shift[1]
        if sa:
            u, self.d = self.stream(self.d, self.smode)
            ds = u * (sa / R) - self.shift[2]
        if aa:
            u, self.e = self.stream(self.e, self.amode)
            da = u * (aa / R) - self.shift[3]
        return dx, dy, ds, da


def shake_path(keys, settings):
    """keys: [x, y, angle, scale] words; answers the shaken words."""
    s = Shake(*settings, keys=len(keys))
    out = []
    for x, y, angle, scale in keys:
        dx, dy, ds, da = s.offsets()
        out.append([add(x, dx), add(y, dy), add(angle, da), add(scale, ds)])
    return out


def shake_frames(frames, settings):
    """frames: [tx, ty, b, a] words."""
    s = Shake(*settings, keys=len(frames))
    out = []
    for tx, ty, b, a in frames:
        dx, dy, ds, da = s.offsets()
        row = [add(tx, dx), add(ty, dy), b, a]
        if settings[1][2] or settings[1][3]:
            bf, af = b / ONE, a / ONE
            length = math.sqrt(bf * bf + af * af)
            theta = 0.0 if length < 1e-7 else math.atan2(bf, af)
            theta += da / ONE
            length += ds / ONE
            row[2] = add(0, length * math.sin(theta) * ONE)
            row[3] = add(0, length * math.cos(theta) * ONE)
        out.append(row)
    return out


PATH = [[0, 0, 0, 131072], [262144, 0, 102944, 131072], [262144, 196608, 0, 65536],
        [-65536, 65536, -51472, 98304], [0, 0, 0, 131072]]
FRAMES = [[fixed(0.1 * n), fixed(-0.05 * n), fixed(0.3 * math.sin(n / 3)), fixed(0.3 * math.cos(n / 3))]
          for n in range(12)]
FRAMES[5][2] = FRAMES[5][3] = 0  # a zero pair takes angle 0

AMPS = [fixed(0.5), fixed(0.25), fixed(0.2), fixed(0.3)]
SETTINGS = [
    # seed, amplitudes, position mode, x bias, y bias, scale mode, scale bias, angle mode, angle bias
    (12345, AMPS, 0, 120, 120, 0, 120, 0, 120),
    (0x3FFFFF, AMPS, 1, 0, 240, 1, 60, 1, 200),
    (7, AMPS, 2, 120, 30, 0, 0, 1, 120),
    (99, AMPS, 3, 0, 0, 1, 120, 0, 240),
    (424242, [fixed(1.5), 0, 0, 0], 3, 120, 120, 0, 0, 0, 0),
    (1, [0, 0, fixed(0.1), 0], 7, 0, 0, 0, 120, 0, 0),
    (2097151, [0, fixed(2), 0, fixed(0.05)], 1, 0, 120, 0, 0, 0, 0),
]


def cpp_rows(rows):
    return "{" + ", ".join("{" + ", ".join(str(int(v)) for v in r) + "}" for r in rows) + "}"


def main():
    print("// Generated by shake_model.py; do not edit.")
    print("#pragma once")
    print("#include <cstdint>\n")
    print(f"constexpr int kShakePathKeys = {len(PATH)};")
    print(f"constexpr int kShakeFrames = {len(FRAMES)};")
    print("struct ShakeCase {")
    print("  uint32_t seed;")
    print("  int32_t amplitudes[4];")
    print("  uint8_t position_mode, x_bias, y_bias, scale_mode, scale_bias, angle_mode, angle_bias;")
    print("  int32_t path[kShakePathKeys][4];    // x, y, angle, scale words after the shake")
    print("  int32_t frames[kShakeFrames][4];    // tx, ty, b, a words after the shake")
    print("};")
    print(f"inline const int32_t kShakePathBefore[kShakePathKeys][4] = {cpp_rows(PATH)};")
    print(f"inline const int32_t kShakeFramesBefore[kShakeFrames][4] = {cpp_rows(FRAMES)};")
    print("inline const ShakeCase kShakeCases[] = {")
    for st in SETTINGS:
        seed, amps, *rest = st
        print(f"    {{{seed}, {{{', '.join(str(a) for a in amps)}}}, {', '.join(str(v) for v in rest)},")
        print(f"     {cpp_rows(shake_path(PATH, st))},")
        print(f"     {cpp_rows(shake_frames(FRAMES, st))}}},")
    print("};")


main()
