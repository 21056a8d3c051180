#!/usr/bin/env python3
"""A scene with work saved to a file through the scene list's "Save to file" into a folder whose
name has a blank and accented letters, under a name with both, then loaded back with "Load file":
the file lies on disk under the name typed, and the scene loaded from it as a new scene of the movie is listed and holds the
work."""
import glob
import os

from steps import Journey, list_rows

FOLDER = "shots é ä"
NAME = "Szene ü 1.tks"


with Journey("scene_file") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.expose(xsheet, "a001", 1)
    j.click(xsheet, "Save")
    j.wait_for("the scene saved", lambda m: any(
        b"a001" in open(p, "rb").read()
        for p in glob.glob(os.path.join(j.folder, "movies", "*", "*.ba"))), timeout=20)
    j.click(xsheet, "Close")
    j.gone(xsheet)
    folder = os.path.join(j.folder, FOLDER)
    os.makedirs(folder)
    j.click(scenes, next(r for g in j.idle().get(scenes.id).gadgets for r in g.rows
                         if r.text == "shot-1"))
    j.click(scenes, "Save to file")
    selector = j.wait_for("the save selector", lambda m: next(
        (w for w in m.windows if w.gadget("Path:", "label") is not None), None), timeout=10)
    j.screenshot(selector, "save_selector")
    j.replace_text(selector, j.field_after(selector, "Path:"), folder + "\n")
    j.replace_text(selector, j.field_after(selector, "File:"), NAME)
    j.choose(selector, j.field_after(selector, "File type:", "button"), "Tamlo (TKS)")
    j.click(selector, "Save", "button")
    j.gone(selector)
    # The file is written beside its name and renamed: the name itself is waited for.
    written = j.wait_for("the scene file in the folder", lambda m: [
        n for n in os.listdir(folder) if n.startswith(NAME) and ".tmp" not in n] or None, timeout=20)
    j.step(f"the folder holds {written}")
    j.check(any(b"a001" in open(os.path.join(folder, n), "rb").read() for n in written),
            f"the written file {written} does not hold the work")
    j.click(scenes, "Load file")
    selector = j.wait_for("the load selector", lambda m: next(
        (w for w in m.windows if w.gadget("Path:", "label") is not None), None), timeout=10)
    if j.map.get(selector.id).gadget(folder, "input") is None:
        j.replace_text(selector, j.field_after(selector, "Path:"), folder + "\n")
    row = j.wait_for("the file's row", lambda m: next(
        (r for g in m.get(selector.id).gadgets for r in g.rows if r.text.startswith(NAME)),
        None), timeout=10)
    j.screenshot(selector, "load_selector")
    j.click(selector, row, double=True)
    j.gone(selector)
    # A scene file carries no place in a movie: the list asks where the scene goes.
    question = j.window("Attention!", timeout=10)
    j.screenshot(question, "placement")
    j.click(question, "Create new", "button")
    j.gone(question)
    listed = j.wait_for("the loaded scene listed", lambda m: len(list_rows(m, scenes)) == 2 and
                        list_rows(m, scenes), timeout=10)
    j.screenshot(scenes, "loaded")
    j.step(f"the list reads {listed}")
    loaded = next(t for t in listed if t != "shot-1")
    xsheet = j.edit_scene(scenes, loaded)
    j.check(any(r.text == "a001" for g in j.map.get(xsheet.id).gadgets for r in g.rows),
            "the loaded scene's item list does not hold a001")
    j.close(xsheet, scenes)
    j.quit(main)
