#!/usr/bin/env python3
"""PNG frame range: a scene of six frames of a picture saved with the scene list's "Save to
file" as "PNG sequence (PTX)" under the name "seq", with "First:" 2 and "Last:" 4 typed into the
selector's option fields: identify reads three PNG frames in the folder made for the sequence.
Before, the selector showed no option fields at all and only the whole scene could be written."""
import glob
import os
import subprocess

from steps import MAIN_WINDOW, Journey

FRAMES = 6
FIRST, LAST = 2, 4


with Journey("png_frame_range") as j:
    scenes = j.saved_picture_scene(j.first_start(), "shot-1", FRAMES)
    out = os.path.join(j.folder, "out")
    os.makedirs(out)
    selector = j.scene_file_selector(scenes, out, "seq", "PNG sequence (PTX)")
    j.replace_text(selector, j.field_after(selector, "First:"), f"{FIRST}\n")
    j.replace_text(selector, j.field_after(selector, "Last:"), f"{LAST}\n")
    j.screenshot(selector, "range")
    j.click(selector, "Save", "button")
    j.gone(selector)
    sequence = os.path.join(out, "seq")
    j.wait_for("the PNG sequence written", lambda m: os.path.exists(os.path.join(sequence, "seq.ptx"))
               and m.find("Save scene to file") is None and m.find(MAIN_WINDOW), timeout=60)
    j.idle()
    frames = sorted(glob.glob(os.path.join(sequence, "*.png")))
    j.step(f"the sequence holds {[os.path.basename(f) for f in frames]}")
    j.check(frames, "the PNG sequence holds no frame")
    shown = subprocess.run(["identify", "-format", "%m\n"] + frames, capture_output=True,
                           text=True, timeout=60)
    kinds = shown.stdout.split()
    j.check(shown.returncode == 0 and kinds == ["PNG"] * (LAST - FIRST + 1),
            f"identify reads {kinds} {shown.stderr}, not {LAST - FIRST + 1} PNG frames")
    j.quit(j.map.find(MAIN_WINDOW))
