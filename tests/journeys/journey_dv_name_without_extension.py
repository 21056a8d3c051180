#!/usr/bin/env python3
"""DV name without extension: a scene of six frames of a picture saved with the scene list's
"Save to file" as "DV/DVCAM (AVI)" under the name "dvmovie", typed without extension, with
"Encode to AVI" on as it comes: one file is written, and ffprobe reads it as an AVI file. Before,
the selector gave the name the extension .dv and a raw DV stream was written."""
import os

from steps import MAIN_WINDOW, Journey, run

FRAMES = 6


def written(folder, prefix):
    """The files of the folder whose names begin with the prefix, without the private files a
    save writes before it renames them."""
    return sorted(f for f in os.listdir(folder) if f.startswith(prefix) and ".tmp" not in f)


with Journey("dv_name_without_extension") as j:
    scenes = j.saved_picture_scene(j.first_start(), "shot-1", FRAMES)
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

    j.quit(j.map.find(MAIN_WINDOW))
