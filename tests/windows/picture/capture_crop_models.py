#!/usr/bin/env python3
"""Independent models of the capture crop: the content box of a frame, and the pegbar of a crop.

Reads {"frames": [{"w", "h", "alpha": [...]}], "crops": [{"rect": [x0, y0, x1, y1], "w", "h",
"fraction", "old": [x0, y0, x1, y1, tx, ty, b, a] or null}]} and writes one line per result:
"bbox <i> frame x0 y0 x1 y1" is Pillow's getbbox of the frame's visible pixels (alpha above 0),
all 0 for none; "pegbar <i> crop x0 y0 x1 y1 tx ty b a" is the pegbar that keeps the crop where it
was in the field: the old pegbar's offset moved by the crop centre's displacement (x by
(x0 + x1 - w) / w in field widths, y by (y0 + y1 - h) / h upward), turned and scaled by the old
placement, its turn and scale multiplied by the crop's share of the height; without an old
pegbar the bottom pegs at the identity.
"""
import json
import sys

import numpy as np
from PIL import Image


def natural(w, h):
    return (w * 65537 + h - 1) // (w + h) - 1


def main():
    cases = json.load(open(sys.argv[1]))
    out = open(sys.argv[2], "w")
    for i, f in enumerate(cases["frames"]):
        alpha = np.array(f["alpha"], dtype=np.uint8).reshape(f["h"], f["w"])
        box = Image.fromarray(np.where(alpha > 0, 255, 0).astype(np.uint8), "L").getbbox()
        out.write("bbox %d frame %s\n" % (i, " ".join(str(v) for v in (box or (0, 0, 0, 0)))))
    for i, c in enumerate(cases["crops"]):
        x0, y0, x1, y1 = c["rect"]
        w, h, fr = c["w"], c["h"], c["fraction"]
        ratio = w / h if fr == natural(w, h) else fr / (65536 - fr)
        dx = np.array([ratio * (x0 + x1 - w) / w, -(y0 + y1 - h) / h])
        k = (y1 - y0) / h
        old = c["old"] or [-0.75, -1.3125, 0.75, -1.3125, 0.0, 0.0, 0.0, 1.0]
        tx, ty, b, a = old[4:]
        linear = np.array([[a, b], [-b, a]])
        moved = linear @ dx + np.array([tx, ty])
        values = old[:4] + [moved[0], moved[1], b * k, a * k]
        out.write("pegbar %d crop %s\n" % (i, " ".join(repr(float(v)) for v in values)))


main()
