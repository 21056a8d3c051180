#!/usr/bin/env python3
"""A disk cache emptied under the program's feet: with the cache set "By settings" to a folder of
its own (the program restarted for it), a scene with a picture item loaded from a PNG is saved, and
the picture's full data lies only in the cache folder. Once that folder's files are gone (a
cleaner, a scratch disk taken away), the next Save cannot bring the picture back: it says "File
write error. Scene save failed.", the scene stays marked as changed, and the scene's file keeps the
last save byte for byte instead of the reduced picture. Started again, the scene opens from that
file with no notice of a backup."""
import glob
import os
import re
import shutil

from steps import Journey, folder_names, list_rows

SAVE_FAILED = "File write error. Scene save failed."


def scene_files(j):
    return {os.path.basename(p): open(p, "rb").read()
            for p in glob.glob(os.path.join(j.folder, "movies", "*", "*.ba"))}


with Journey("cache_removed") as j:
    main = j.first_start()
    cache = os.path.join(j.folder, "cache")
    main = j.own_cache_folder(main, cache)
    scenes, xsheet = j.picture_scene(main, "shot-1", os.path.join(j.folder, "plate.png"), 2)
    j.click(xsheet, "Save")
    j.wait_for("the scene saved with the picture", lambda m: any(
        b"plate" in data and len(data) > 640 * 480 for data in scene_files(j).values()),
        timeout=20)
    saved = scene_files(j)
    j.check(folder_names(cache), "the picture's full data is not in the cache folder")

    j.step("empty the cache folder")
    for name in folder_names(cache):
        os.remove(os.path.join(cache, name))
    j.type_text(xsheet, "plate\n")
    j.click(xsheet, "Save")
    message = j.wait_for("the message that the save failed", lambda m: next(
        (w for w in m.windows if w.message() == SAVE_FAILED), None), timeout=20)
    j.screenshot(message, "save_failed")
    j.check(scene_files(j) == saved,
            "the failed save changed the scene's file: "
            f"{ {n: len(d) for n, d in saved.items()} } became "
            f"{ {n: len(d) for n, d in scene_files(j).items()} }")
    j.check(j.map.get(xsheet.id).title.startswith("[*]"),
            f'the x-sheet is not marked as changed: "{j.map.get(xsheet.id).title}"')
    j.click(message, "OK.")
    j.gone(message)
    j.quit(main, answer="Quit")

    main = j.restart()
    scenes = j.scene_list(main)
    j.wait_for('"shot-1" listed', lambda m: "shot-1" in list_rows(m, scenes), timeout=10)
    xsheet = j.edit_scene(scenes, "shot-1")
    ui_map = j.idle()
    j.check(not any(w.title == "Attention!" for w in ui_map.windows),
            f"a message on opening the scene: {[w.message() for w in ui_map.windows]}")
    j.check(not xsheet.title.endswith("(PREVIOUS)"), f'the scene opened "{xsheet.title}"')
    j.close(xsheet, scenes)
    j.quit(main)
    shutil.rmtree(cache, ignore_errors=True)
