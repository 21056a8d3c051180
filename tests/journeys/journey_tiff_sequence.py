#!/usr/bin/env python3
"""A scene saved through the scene list's "Save to file" as a TIF sequence: ImageMagick writes a
picture of the movie's size (768x576) whose top is red and bottom blue, with a green square at
its top left; it is loaded with the x-sheet's "Load item" and exposed in frame 1. The TIFF
file written for the frame must read the right way up in other programs: tiffinfo finds the
orientation tag at top-left (rows stored top down), and ImageMagick reads the file's pixels as
the loaded picture's, red at the top, the green square at the top left."""
import glob
import os
import subprocess

from steps import PROGRESS, Journey, file_pixels

WIDTH, HEIGHT = 768, 576


with Journey("tiff_sequence") as j:
    main = j.first_start()
    pictures = os.path.join(j.folder, "pictures")
    os.makedirs(pictures)
    picture = os.path.join(pictures, "updown.png")
    subprocess.run(["convert", "-size", f"{WIDTH}x{HEIGHT // 2}", "xc:#ff0000", "-size",
                    f"{WIDTH}x{HEIGHT - HEIGHT // 2}", "xc:#0000ff", "-append", "-fill",
                    "#00ff00", "-draw", "rectangle 0,0 99,99", f"png24:{picture}"],
                   check=True, timeout=60)

    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.load_exposed(xsheet, picture)

    out = os.path.join(j.folder, "out")
    os.makedirs(out)
    j.save_scene_to_file(scenes, out, "frames", "TIF sequence (FTX)", wait=False)
    frames = j.wait_for("the TIFF frame", lambda m: (lambda found: found if found and not any(
        PROGRESS.search(w.title) for w in m.windows) else None)(
        sorted(glob.glob(os.path.join(out, "frames", "*.tif")))), timeout=120)
    j.idle()
    j.check(len(frames) == 1, f"the sequence holds the frames {frames}")

    info = subprocess.run(["tiffinfo", frames[0]], capture_output=True, text=True, timeout=60)
    j.check(info.returncode == 0, f"tiffinfo does not read the frame: {info.stderr[:200]}")
    orientation = [line.strip() for line in info.stdout.splitlines() if "Orientation" in line]
    j.check(orientation in ([], ["Orientation: row 0 top, col 0 lhs"]),
            f"the frame carries {orientation}, not rows from the top")
    shown, wanted = (file_pixels(j, frames[0], WIDTH, HEIGHT),
                     file_pixels(j, picture, WIDTH, HEIGHT))
    worst = max(abs(a - b) for a, b in zip(shown, wanted))
    j.check(worst == 0, f"ImageMagick reads the frame unlike the loaded picture, by up to {worst} "
                        f"in a channel (top left pixel {tuple(shown[:3])})")
    j.quit(main, answer="Don't save")
