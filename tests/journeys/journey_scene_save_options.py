#!/usr/bin/env python3
"""Scene save options: a scene of six frames of a picture is saved with the scene list's "Save
to file" twice. As "DV/DVCAM (AVI)" under the name "dvmovie", typed without extension, with
"Encode to AVI" on as it comes: ffprobe reads an AVI file. Before, the selector gave the name the
extension .dv and a raw DV stream was written. As "PNG sequence (PTX)" under the name "seq" with
"First:" 2 and "Last:" 4 typed into the selector: identify reads three PNG frames in the folder
made for the sequence. Before, the selector had no option fields and the whole scene was
written."""
import glob
import os
import subprocess

from steps import MAIN_WINDOW, Journey, run

FRAMES = 6
FIRST, LAST = 2, 4


def written(folder, prefix):
    """The files of the folder whose names begin with the prefix, without the private files a
    save writes before it renames them."""
    return sorted(f for f in os.listdir(folder) if f.startswith(prefix) and ".tmp" not in f)


with Journey("scene_save_options") as j:
    main = j.first_start()
    picture = os.path.join(j.folder, "plate.png")
    scenes, xsheet = j.picture_scene(main, "shot-1", picture, FRAMES)
    j.key(xsheet, "Escape")
    j.click(xsheet, "Save")
    j.saved(xsheet)

    out = os.path.join(j.folder, "out")
    os.makedirs(out)
    j.save_scene_to_file(scenes, out, "dvmovie", "DV/DVCAM (AVI)")
    j.wait_for("the DV file written", lambda m: written(out, "dvmovie") and
               m.find("Save scene to file") is None and m.find(MAIN_WINDOW), timeout=60)
    j.idle()
    names = written(out, "dvmovie")
    j.step(f"the DV save wrote {names}")
    j.check(len(names) == 1, f"the DV save wrote {names}, not one file")
    kind = run(["ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of",
                "default=nokey=1:noprint_wrappers=1", os.path.join(out, names[0])]).strip()
    j.check(kind == "avi", f"ffprobe reads {names[0]} as {kind!r}, not as an AVI file")

    j.step("save a frame range as a PNG sequence")
    j.click(scenes, "Save to file")
    selector = j.window("Save scene to file", timeout=10)
    j.replace_text(selector, j.field_after(selector, "Path:"), out + "\n")
    j.replace_text(selector, j.field_after(selector, "File:"), "seq")
    j.choose(selector, j.field_after(selector, "File type:", "button"), "PNG sequence (PTX)")
    j.replace_text(selector, j.field_after(selector, "First:"), f"{FIRST}\n")
    j.replace_text(selector, j.field_after(selector, "Last:"), f"{LAST}\n")
    j.screenshot(selector, "png_range")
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
