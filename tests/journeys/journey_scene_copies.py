#!/usr/bin/env python3
"""Scene list on scenes with work: a duplicate holds the work saved in its original; a scene
renamed while its x-sheet is open with unsaved changes is saved under its new name, the list
holding one scene of each name."""
import glob
import os

from steps import Journey, list_rows


def scene_data(j):
    return {p: open(p, "rb").read()
            for p in glob.glob(os.path.join(j.folder, "movies", "*", "*.ba"))}


def choose_row(j, scenes, name):
    row = next(r for g in j.map.get(scenes.id).gadgets for r in g.rows if r.text == name)
    j.click(scenes, row)


def save(j, xsheet, item):
    j.click(xsheet, "Save")
    j.wait_for(f"{item} saved", lambda m: any(item.encode() in d
                                             for d in scene_data(j).values()), timeout=20)


with Journey("scene_copies") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.expose(xsheet, "a001", 1)
    save(j, xsheet, "a001")
    j.click(xsheet, "Close")
    j.gone(xsheet)

    choose_row(j, scenes, "shot-1")
    j.replace_text(scenes, j.field_after(scenes, "Name:"), "shot-2")
    j.click(scenes, "Duplicate")
    j.wait_for("the duplicate listed", lambda m: list_rows(m, scenes) == ["shot-1", "shot-2"],
               timeout=10)
    copies = [p for p, d in scene_data(j).items() if b"a001" in d and not p.endswith("v")]
    j.check(len(copies) == 2, f"the work is in {copies}, not in both scenes")

    xsheet = j.edit_scene(scenes, "shot-2")
    j.screenshot(xsheet, "duplicate")
    j.expose(xsheet, "b001", 1)
    choose_row(j, scenes, "shot-2")
    j.replace_text(scenes, j.field_after(scenes, "Name:"), "shot-2 renamed")
    j.click(scenes, "Rename")
    j.wait_for("the rename listed", lambda m: list_rows(m, scenes) == ["shot-1", "shot-2 renamed"],
               timeout=10)
    j.screenshot(xsheet, "renamed_open")
    ui_map = j.idle()
    j.click(xsheet, "Save")
    ui_map = j.idle()
    j.screenshot(scenes, "after_save")
    j.check(not any(w.title.startswith("Save X-sheet") for w in ui_map.windows),
            "the save of the renamed scene asks where the scene goes")
    j.wait_for("b001 saved", lambda m: any(b"b001" in d for d in scene_data(j).values()),
               timeout=20)
    j.check(list_rows(j.idle(), scenes) == ["shot-1", "shot-2 renamed"],
            f"the list after the save: {list_rows(j.idle(), scenes)}")
    j.check(j.idle().get(xsheet.id).title.find('"shot-2 renamed"') >= 0,
            f"the x-sheet title after the save: {j.idle().get(xsheet.id).title}")
    j.click(xsheet, "Close")
    j.gone(xsheet)
    j.click(scenes, "Close")
    j.gone(scenes)
    j.quit(main)
