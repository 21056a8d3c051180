#!/usr/bin/env python3
"""Decodes pictures with Pillow, each into "W H\n" followed by its RGBA bytes, rows top first.

usage: image_decode.py FILE OUT [FILE OUT ...]
"""
import sys

from PIL import Image

args = sys.argv[1:]
for source, target in zip(args[::2], args[1::2]):
    with Image.open(source) as im:
        im.load()
        rgba = im.convert("RGBA")
        with open(target, "wb") as out:
            out.write(b"%d %d\n" % rgba.size)
            out.write(rgba.tobytes())
