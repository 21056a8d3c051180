#!/usr/bin/env python3
"""Small source pictures for the interoperation tests, written as PNG with Pillow.

usage: image_fixtures.py KIND W H OUT
KIND: colours2, colours16, colours200, true (many colours), grey, alpha (RGBA with a
transparent hole and half-transparent pixels), greyalpha.
"""
import sys

from PIL import Image

kind, w, h, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]


def colour(x, y, n):
    k = (x * 7 + y * 13 + (x * y) // 3) % n
    return ((k * 53) % 256, (k * 101 + 40) % 256, (k * 197 + 90) % 256)


im = Image.new("RGBA", (w, h))
px = im.load()
for y in range(h):
    for x in range(w):
        if kind == "colours2":
            c = colour(x // 3, y // 2, 2)
        elif kind == "colours16":
            # long runs beside noise, so run-length coding has both to do
            c = colour(x // 5 if y % 3 else x, y, 16)
        elif kind == "colours200":
            c = colour(x // 4 if y % 2 else x, y, 200)
        elif kind in ("grey", "greyalpha"):
            v = (x * 255 // max(w - 1, 1) + y * 7) % 256
            c = (v, v, v)
        else:
            c = ((x * 255) // max(w - 1, 1), (y * 255) // max(h - 1, 1), (x * y * 3) % 256)
        a = 255
        if kind in ("alpha", "greyalpha"):
            if w // 3 <= x < w // 2 and h // 3 <= y < h // 2:
                a = 0
            elif (x + y) % 5 == 0:
                a = 128
        px[x, y] = c + (a,)
if kind in ("alpha", "greyalpha"):
    im.save(out)
elif kind == "grey":
    im.convert("L").save(out)
else:
    im.convert("RGB").save(out)
