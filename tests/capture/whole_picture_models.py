#!/usr/bin/env python3
# Independent models of the whole-picture transforms: quarter and half turns and flips by numpy,
# resizes (corner-aligned bilinear) and premultiplying by Pillow. Each case holds a raw picture as 32-bit words
# (A R G B from the top byte down); each answer line is "kind number result words...".
import json
import sys

import numpy as np
from PIL import Image

cases = json.load(open(sys.argv[1]))["cases"]
out = open(sys.argv[2], "w")


def to_image(words, w, h):
    a = np.array(words, dtype=np.uint32).reshape(h, w)
    rgba = np.stack([(a >> 16) & 255, (a >> 8) & 255, a & 255, a >> 24], axis=-1).astype(np.uint8)
    return Image.fromarray(rgba, "RGBA")


def to_words(image):
    rgba = np.asarray(image, dtype=np.uint32)
    return ((rgba[..., 3] << 24) | (rgba[..., 0] << 16) | (rgba[..., 1] << 8) | rgba[..., 2]).ravel()


for case in cases:
    kind, number, w, h = case["kind"], case["number"], case["w"], case["h"]
    a = np.array(case["pixels"], dtype=np.uint32).reshape(h, w)
    if kind == "turn_right":
        r = np.rot90(a, k=-1).ravel()
    elif kind == "turn_left":
        r = np.rot90(a, k=1).ravel()
    elif kind == "turn_half":
        r = np.rot90(a, k=2).ravel()
    elif kind == "flip_across":
        r = np.flip(a, axis=1).ravel()
    elif kind == "flip_updown":
        r = np.flip(a, axis=0).ravel()
    elif kind == "resize":
        # The resize puts the centres of the corner pixels onto the target's corner pixels:
        # target pixel k samples source position k (w - 1) / (tw - 1). Pillow's affine
        # transform maps pixel centres, so the map is given in that form.
        image = to_image(case["pixels"], w, h)
        tw, th = case["tw"], case["th"]
        sx, sy = (w - 1) / (tw - 1), (h - 1) / (th - 1)
        matrix = (sx, 0, 0.5 - 0.5 * sx, 0, sy, 0.5 - 0.5 * sy)
        r = to_words(image.transform((tw, th), Image.AFFINE, matrix, Image.BILINEAR))
    elif kind == "premultiply":
        r = to_words(to_image(case["pixels"], w, h).convert("RGBa"))
    else:
        raise SystemExit("unknown kind " + kind)
    out.write("%s %d result %s\n" % (kind, number, " ".join(str(int(v)) for v in r)))
