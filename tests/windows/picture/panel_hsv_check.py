#!/usr/bin/env python3
"""Checks the side panel's integer HSV against colorsys.

Usage: panel_hsv_check.py <cases>. Each line of <cases> holds "r g b old_hue hue saturation
value": the 8-bit colour, the hue the slider had before, and the hue (degrees), saturation and
value (percent) the panel derived. Saturation and value must lie within 0.5 of colorsys; the hue
within 1.5 degrees when the panel's saturation is 50 or more, within 3.1 from 10 to 49, and is
not checked below 10; a saturation of 0 must leave the old hue. Prints one line per failure and
exits 1 when there is any.
"""
import colorsys
import sys


def main(path):
    failures = 0
    with open(path) as cases:
        for line in cases:
            r, g, b, old, hue, sat, val = (int(x) for x in line.split())
            h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
            problems = []
            if v > 0 and abs(s * 100 - sat) > 0.5 + 1e-9:
                problems.append("saturation %d, colorsys %.3f" % (sat, s * 100))
            if abs(v * 100 - val) > 0.5 + 1e-9:
                problems.append("value %d, colorsys %.3f" % (val, v * 100))
            if v > 0 and sat == 0 and hue != old:
                problems.append("grey moved the hue from %d to %d" % (old, hue))
            elif v > 0 and sat >= 10:
                limit = 1.5 if sat >= 50 else 3.1
                d = abs(h * 360 - hue) % 360
                d = min(d, 360 - d)
                if d > limit:
                    problems.append("hue %d, colorsys %.3f" % (hue, h * 360))
            if v == 0 and hue != old:
                problems.append("black moved the hue")
            if problems:
                failures += 1
                if failures <= 20:
                    print("%d %d %d: %s" % (r, g, b, "; ".join(problems)))
    print("failures: %d" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
