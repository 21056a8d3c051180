#!/usr/bin/env python3
"""Checks the pen compositor's OVER and BEHIND against Pillow's alpha_composite.

Input: lines "rule dst colour m result" (hex words; m decimal) written by the pen mode test.
The pen colour with alpha A painted through coverage m is a source of alpha A * m / 255. OVER
puts it over the pixel, BEHIND under it. Alpha must agree within 2, and so must each colour
channel, either as it stands or weighted by the result alpha (channel * alpha / 255): the
channels of an almost transparent pixel carry little visible colour and are not held to the
straight bound there. Exits 0 when all agree, 1 otherwise.
"""
import sys

from PIL import Image


def rgba(word):
    if word < 0x1000000:  # empty: fully transparent
        return (0, 0, 0, 0)
    return ((word >> 16) & 255, (word >> 8) & 255, word & 255, word >> 24)


def main(path):
    rows = [line.split() for line in open(path)]
    n = len(rows)
    dst = Image.new("RGBA", (n, 1))
    src = Image.new("RGBA", (n, 1))
    for i, (rule, d, c, m, _) in enumerate(rows):
        colour = int(c, 16)
        r, g, b, a = rgba(colour)
        src_alpha = round(a * int(m) / 255)
        dst.putpixel((i, 0), rgba(int(d, 16)))
        src.putpixel((i, 0), (r, g, b, src_alpha))
    over = Image.alpha_composite(dst, src)
    behind = Image.alpha_composite(src, dst)
    bad = 0
    worst = 0
    for i, (rule, d, c, m, res) in enumerate(rows):
        ref = (over if rule == "over" else behind).getpixel((i, 0))
        got = rgba(int(res, 16))
        diffs = [abs(got[3] - ref[3])]
        for k in range(3):
            straight = abs(got[k] - ref[k])
            weighted = abs(got[k] * got[3] - ref[k] * ref[3]) / 255
            diffs.append(min(straight, weighted))
        worst = max(worst, max(diffs))
        if max(diffs) > 2:
            bad += 1
            if bad <= 10:
                print(f"{rule} dst={d} colour={c} m={m}: got {got}, Pillow {ref}")
    print(f"{n} pixels, largest difference {worst:.2f}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
