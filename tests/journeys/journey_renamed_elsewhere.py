#!/usr/bin/env python3
"""A scene renamed on another station while this station has it open with unsaved work: the
save keeps the work in the scene's own file, the movie lists the scene once, under the new
name, and the other station's copy of the list shows the same."""
import glob
import os
import re

from steps import Journey, list_rows


def scene_data(j):
    return {p: open(p, "rb").read()
            for p in glob.glob(os.path.join(j.folder, "movies", "*", "*.ba"))}


def contents(j):
    caches = glob.glob(os.path.join(j.folder, "movies", "*", "a*.aa"))
    return b"".join(open(p, "rb").read() for p in caches)


with Journey("renamed_elsewhere") as j:
    main_a = j.first_start()
    scenes_a, xsheet = j.new_scene_xsheet(main_a, "shot-1")
    b = j.station("b")
    b.start()
    main_b = b.main_window_with_movie("Unnamed")
    j.expose(xsheet, "a001", 1)
    b.click(main_b, "Scenes...")
    scenes_b = b.window(re.compile(r"^Scenes of movie: "), timeout=10)
    b.click(scenes_b, next(r for g in scenes_b.gadgets for r in g.rows if r.text == "shot-1"))
    b.replace_text(scenes_b, b.field_after(scenes_b, "Name:"), "shot-1 final")
    b.click(scenes_b, "Rename")
    b.wait_for("the rename listed on b", lambda m: list_rows(m, scenes_b) == ["shot-1 final"],
               timeout=10)
    j.check(b"shot-1 final" in contents(j), "the movie's contents do not hold the new name")
    before = scene_data(j)
    j.click(xsheet, "Save")
    ui_map = j.idle()
    picker = next((w for w in ui_map.windows if w.title.startswith("Save X-sheet")), None)
    if picker is not None:
        j.screenshot(picker, "picker")
    j.check(picker is None, "the save of the renamed scene asks where the scene goes")
    written = j.wait_for("the scene written", lambda m: next(
        (p for p, d in scene_data(j).items() if before.get(p) != d), None), timeout=20)
    j.check(b"a001" in open(written, "rb").read(), "the work is not in the written file")
    j.wait_for("a's list after the save", lambda m: list_rows(m, scenes_a) == ["shot-1 final"],
               timeout=75)
    j.screenshot(scenes_a, "list_a")
    text = contents(j)
    j.check(b"shot-1 final" in text and text.count(b"shot-1") == 1,
            f"the movie's contents after the save: {text!r}")
    b.click(scenes_b, "Close")
    b.gone(scenes_b)
    b.quit(main_b)
    j.click(xsheet, "Close")
    j.gone(xsheet)
    j.click(scenes_a, "Close")
    j.gone(scenes_a)
    j.quit(main_a)
