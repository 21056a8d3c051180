#!/usr/bin/env python3
"""Independent models of the renderer's colour kernels.

Reads the cases a test wrote as JSON and writes one line of numbers per expected result:
"<kind> <case> <n> values...".

hue: a 16-bit colour and a rotation in 1/65536 turns; the colour rotated in HSV by colorsys,
back in 16-bit words (rounded).

curve: an amount a and alpha words; each alpha through the curve k = 2^31 // (((65536 - a)^2 >> 17)
+ 1), cut at (a >> 3) + 1, 65535 from 0xFFFF0000 // k above the cut on.

levels: a low p, a high q and alpha words; alphas between c = (65535 - p) q // 65535 and q
stretched over the full range (nothing changes for c = 0 and q = 65535).
"""
import colorsys
import json
import sys

import numpy as np


def main():
    cases = json.load(open(sys.argv[1]))
    with open(sys.argv[2], "w") as out:
        for i, (r, g, b, turn) in enumerate(cases.get("hue", [])):
            h, s, v = colorsys.rgb_to_hsv(r / 65535, g / 65535, b / 65535)
            rr, gg, bb = colorsys.hsv_to_rgb((h + turn / 65536) % 1.0, s, v)
            out.write("hue %d 0 %d %d %d\n" % (i, round(rr * 65535), round(gg * 65535), round(bb * 65535)))
        for i, (a, alphas) in enumerate(cases.get("curve", [])):
            v = np.array(alphas, dtype=np.int64)
            k = 2**31 // ((((65536 - a) ** 2) >> 17) + 1)
            cut = (a >> 3) + 1
            limit = 0xFFFF0000 // k
            d = v - cut
            got = np.where(v <= cut, 0, np.where(d < limit, (d * k) >> 16, 65535))
            out.write("curve %d 0 %s\n" % (i, " ".join(str(int(x)) for x in got)))
        for i, (p, q, alphas) in enumerate(cases.get("levels", [])):
            v = np.array(alphas, dtype=np.int64)
            c = (65535 - p) * q // 65535
            if c == 0 and q == 65535:
                got = v
            else:
                span = q - c
                got = np.where(v <= c, 0, np.where(v - c > span, 65535, ((v - c) * (0xFFFFFFFF // (span + 1))) >> 16))
            out.write("levels %d 0 %s\n" % (i, " ".join(str(int(x)) for x in got)))


main()
