#!/usr/bin/env python3
"""A scene given to TVPaint twice: the scene list's "Save to file" as "TVPaint (CSV)" writes the
exchange file and a folder of frame pictures beside it (the scene exposes a picture loaded from
an ImageMagick PNG). Between the two exports one frame file of
the folder is replaced by a link to a drawing elsewhere (as a user links a frame to a cleaned-up
drawing); the second export writes a frame file of its own in the folder and leaves the drawing
the link pointed at as it was (its bytes unchanged, cmp); each frame file reads as a picture
(identify)."""
import glob
import os
import subprocess

from steps import PROGRESS, Journey

with Journey("tvpaint_export") as j:
    main = j.first_start()
    folder = os.path.join(j.folder, "to tvpaint")
    drawings = os.path.join(j.folder, "drawings")
    os.makedirs(folder)
    os.makedirs(drawings)
    drawing = os.path.join(drawings, "clean.png")
    subprocess.run(["convert", "-size", "64x48", "xc:white", "-fill", "black", "-draw",
                    "circle 32,24 32,4", drawing], check=True, timeout=60)
    kept = open(drawing, "rb").read()
    picture = os.path.join(drawings, "a001.png")
    subprocess.run(["convert", "-size", "768x576", "xc:white", "-fill", "red", "-draw",
                    "rectangle 100,100 400,300", picture], check=True, timeout=60)
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.load_item(xsheet, picture)
    j.wait_for("the item listed", lambda m: any(r.text == "a001" for g in m.get(xsheet.id).gadgets
                                                for r in g.rows), timeout=20)
    table = next(g for g in xsheet.gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    j.type_text(xsheet, "a001\n" * 2)
    j.click(xsheet, "Save")
    j.saved(xsheet)
    j.close(xsheet)
    frames = os.path.join(folder, "take.frames")
    j.save_scene_to_file(scenes, folder, "take", "TVPaint (CSV)")
    written = j.wait_for("the frame pictures", lambda m: sorted(
        glob.glob(os.path.join(frames, "*.png"))) or None, timeout=20)
    j.wait_for("the exchange file", lambda m: os.path.isfile(os.path.join(folder, "take.csv")) and
               m.find(PROGRESS) is None, timeout=20)
    j.step(f"the frames folder holds {[os.path.basename(p) for p in written]}")
    linked = written[0]
    os.remove(linked)
    os.symlink(drawing, linked)
    exchange = os.path.join(folder, "take.csv")
    first = os.stat(exchange).st_ino
    j.save_scene_to_file(scenes, folder, "take", "TVPaint (CSV)")
    j.wait_for("the exchange file written anew", lambda m: os.stat(exchange).st_ino != first and
               m.find(PROGRESS) is None, timeout=20)
    j.check(open(drawing, "rb").read() == kept, "the export wrote into the drawing the link named")
    j.check(not os.path.islink(linked), "the frame file is still the link")
    for path in written:
        result = subprocess.run(["identify", path], capture_output=True, text=True, timeout=60)
        j.check(result.returncode == 0, f"{path} is no picture: {result.stderr.strip()}")
    j.quit(main)
