#!/usr/bin/env python3
"""Independent models of the renderer's colour kernels.

Reads the cases a test wrote as JSON and writes one line of numbers per expected result:
"<kind> <case> <n> values...".

hue: a 16-bit colour and a rotation in 1/65536 turns; the colour rotated in HSV by colorsys,
back in 16-bit words (rounded).
"""
import colorsys
import json
import sys


def main():
    cases = json.load(open(sys.argv[1]))
    with open(sys.argv[2], "w") as out:
        for i, (r, g, b, turn) in enumerate(cases["hue"]):
            h, s, v = colorsys.rgb_to_hsv(r / 65535, g / 65535, b / 65535)
            rr, gg, bb = colorsys.hsv_to_rgb((h + turn / 65536) % 1.0, s, v)
            out.write("hue %d 0 %d %d %d\n" % (i, round(rr * 65535), round(gg * 65535), round(bb * 65535)))


main()
