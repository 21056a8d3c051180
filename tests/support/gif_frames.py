#!/usr/bin/env python3
"""Decodes every frame of an animated picture with Pillow into "W H N\n" followed by N frames of
RGBA bytes, rows top first, each frame as Pillow shows it (earlier frames and disposal applied).
With DURATIONS, each frame's duration in milliseconds is written there, one a line.

usage: gif_frames.py FILE OUT [DURATIONS]
"""
import sys

from PIL import Image, ImageSequence

with Image.open(sys.argv[1]) as im:
    frames, durations = [], []
    for frame in ImageSequence.Iterator(im):
        frames.append(frame.convert("RGBA").tobytes())
        durations.append(frame.info.get("duration", 0))
    size = im.size
with open(sys.argv[2], "wb") as out:
    out.write(b"%d %d %d\n" % (size[0], size[1], len(frames)))
    for frame in frames:
        out.write(frame)
if len(sys.argv) > 3:
    with open(sys.argv[3], "w") as out:
        out.write("".join("%d\n" % d for d in durations))
