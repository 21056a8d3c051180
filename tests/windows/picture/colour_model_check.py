#!/usr/bin/env python3
"""Checks the colour editor's integer colour model against colorsys.

Usage: colour_model_check.py <cases>. Each line of <cases> is one of:
  hsv H S V R G B        the editor's RGB (0..255) for hue H (degrees), saturation S and value V
                         (percent); each channel must lie within 1.5 of colorsys.hsv_to_rgb.
  ramp T C HEIGHT Y Q R G B
                         pixel of hue position Q (0..1535) on row Y (0 the top row) of a hue ramp
                         of type T (4 the row, 12 the field of HEIGHT rows) for the colour C (hex
                         ARGB); the row keeps the brightness mx and colourfulness of the colour
                         (the field opens its levels toward full saturation and brightness by
                         (HEIGHT - Y) / HEIGHT), so each channel must lie within 1 of colorsys at
                         hue Q / 1536 with saturation (mx - mn) / mx and value mx / 255.
Prints one line per failure (at most 20) and exits 1 when there is any.
"""
import colorsys
import sys


def row_levels(kind, colour, height, y):
    r, g, b = colour >> 16 & 255, colour >> 8 & 255, colour & 255
    mx, mn = max(r, g, b), min(r, g, b)
    if kind == 12:
        f = (height - y) * 256 // height
        mx, mn = mx + (((255 - mx) * f) >> 8), mn - ((mn * f) >> 8)
    return mx, mn


def main(path):
    failures = 0
    checked = 0
    with open(path) as cases:
        for line in cases:
            words = line.split()
            if words[0] == "hsv":
                h, s, v, r, g, b = (int(x) for x in words[1:])
                want = colorsys.hsv_to_rgb(h / 360, s / 100, v / 100)
                limit = 1.5
                what = "hsv %d %d %d" % (h, s, v)
            else:
                kind, colour, height, y, q, r, g, b = (int(words[1]), int(words[2], 16), *(int(x) for x in words[3:]))
                mx, mn = row_levels(kind, colour, height, y)
                want = colorsys.hsv_to_rgb(q / 1536, (mx - mn) / mx if mx else 0, mx / 255)
                limit = 1.0
                what = "ramp %d %08x row %d position %d" % (kind, colour, y, q)
            checked += 1
            got = (r, g, b)
            worst = max(abs(got[i] - want[i] * 255) for i in range(3))
            if worst > limit + 1e-9:
                failures += 1
                if failures <= 20:
                    print("%s: %s, colorsys %s" % (what, got, tuple(round(c * 255, 2) for c in want)))
    print("checked %d, failures %d" % (checked, failures))
    return 1 if failures or not checked else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
