#!/usr/bin/env python3
"""A scene renamed on another station while this station has it open with unsaved work: the
save keeps the work in the scene's own file under the new name, the x-sheet window takes the new
name, the movie lists the scene once, under the new name, and the other station's copy of the
list shows the same. Renamed once more, the save made by the question of closing the x-sheet
holds the newest name, and the scene opens again under it."""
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
    pair = j.two_stations("shot-1", xsheet=True, station_scenes=True)
    main_a, scenes_a, xsheet = pair.main_a, pair.scenes_a, pair.xsheet_a
    b, main_b, scenes_b = pair.b, pair.main_b, pair.scenes_b
    j.expose(xsheet, "a001", 1)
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
    j.check(b"shot-1 final" in open(written, "rb").read(), "the written file holds the old name")
    title = j.idle().get(xsheet.id).title
    j.check(title.startswith('Exposure sheet: "shot-1 final"'), f"A's x-sheet is titled {title!r}")
    j.wait_for("a's list after the save", lambda m: list_rows(m, scenes_a) == ["shot-1 final"],
               timeout=75)
    j.screenshot(scenes_a, "list_a")
    text = contents(j)
    j.check(b"shot-1 final" in text and text.count(b"shot-1") == 1,
            f"the movie's contents after the save: {text!r}")

    # Renamed again while A has unsaved work, which A saves at once through the question of
    # closing its x-sheet: the file takes the newest name, and so does the scene opened again.
    xsheet = j.current(xsheet)
    j.expose(xsheet, "a002", 2)
    scenes_b = b.current(scenes_b)
    b.click(scenes_b, next(r for g in scenes_b.gadgets for r in g.rows if r.text == "shot-1 final"))
    b.replace_text(scenes_b, b.field_after(scenes_b, "Name:"), "shot-1 take 2")
    b.click(scenes_b, "Rename")
    b.wait_for("the second rename listed on b",
               lambda m: list_rows(m, scenes_b) == ["shot-1 take 2"], timeout=10)
    before = scene_data(j)
    j.click(xsheet, "Close")
    question = j.window("Attention!", timeout=10)
    j.click(question, "Save", "button")
    j.gone(xsheet)
    written = j.wait_for("the scene written again", lambda m: next(
        (p for p, d in scene_data(j).items() if before.get(p) != d), None), timeout=20)
    data = open(written, "rb").read()
    j.check(b"a002" in data and b"shot-1 take 2" in data,
            "the save at closing does not hold the work under the newest name")
    j.wait_for("a's list after the second rename",
               lambda m: list_rows(m, scenes_a) == ["shot-1 take 2"], timeout=10)
    xsheet = j.edit_scene(scenes_a, "shot-1 take 2")
    j.check(b"shot-1 take 2" in contents(j), "the movie's contents lost the newest name")
    b.click(scenes_b, "Close")
    b.gone(scenes_b)
    b.quit(main_b)
    j.click(xsheet, "Close")
    j.gone(xsheet)
    j.click(scenes_a, "Close")
    j.gone(scenes_a)
    j.quit(main_a)
