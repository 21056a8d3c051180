#!/usr/bin/env python3
"""GIF hold: a photograph-like drawing (ImageMagick's plasma, as big as the frame) held for 120
frames and rendered from the playlist to GIF, frame by frame as the request first comes. The
hold is one composition but 120 images; while they are written the program goes on answering
input: it answers at some moment when the file being written holds some of the images but not
all of them. gifsicle then reads the 120 images of the finished GIF, each as long as a frame.
Written all in one step, the hold kept input waiting until its last image."""
import glob
import os
import re
import subprocess

from steps import Journey, run

FRAMES = 120
IMAGE_MARK = b"\x21\xf9\x04"  # the graphic control extension before each image


def images_in(path):
    try:
        with open(path, "rb") as f:
            return f.read().count(IMAGE_MARK)
    except OSError:
        return None


with Journey("gif_hold") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    drawing = os.path.join(j.folder, "plate.png")
    run(["convert", "-size", "768x576", "-seed", "7", "plasma:fractal", drawing])
    j.load_exposed(xsheet, drawing, FRAMES)
    j.key(xsheet, "Escape")
    playlist, _ = j.playlist_of(main, scenes, xsheet, "shot-1")

    out = os.path.join(j.folder, "renders")
    os.makedirs(out)
    gif = os.path.join(out, "hold.gif")
    j.playlist_render(playlist, gif)
    # Each answered ping: how many images the file being written (beside the name) holds.
    seen = []
    while not os.path.exists(gif):
        j.idle()
        seen.extend(n for n in map(images_in, glob.glob(os.path.join(out, "hold.gif.tmp*")))
                    if n is not None)
    j.step(f"images in the file being written at each answer: {seen}")
    j.check(any(0 < n < FRAMES for n in seen),
            f"the program answered only before or after the hold's images were written: {seen}")
    j.idle()
    info = subprocess.run(["gifsicle", "--info", gif], capture_output=True, text=True)
    j.check(info.returncode == 0 and f"{FRAMES} images" in info.stdout,
            f"gifsicle does not read {FRAMES} images from {gif}: {info.stdout[:200]}{info.stderr}")
    delays = re.findall(r"delay ([0-9.]+)s", info.stdout)
    j.check(len(delays) == FRAMES and set(delays) == {"0.04"},
            f"the images last {sorted(set(delays))} s, not a frame at 25 a second")
    j.quit(main)
