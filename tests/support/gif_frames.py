#!/usr/bin/env python3
"""Decodes every frame of an animated picture with Pillow into "W H N\n" followed by N frames of
RGBA bytes, rows top first, each frame as Pillow shows it (earlier frames and disposal applied).

usage: gif_frames.py FILE OUT
"""
import sys

from PIL import Image, ImageSequence

with Image.open(sys.argv[1]) as im:
    frames = [frame.convert("RGBA").tobytes() for frame in ImageSequence.Iterator(im)]
    size = im.size
with open(sys.argv[2], "wb") as out:
    out.write(b"%d %d %d\n" % (size[0], size[1], len(frames)))
    for frame in frames:
        out.write(frame)
