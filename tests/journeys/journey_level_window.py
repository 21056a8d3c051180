#!/usr/bin/env python3
"""The level window's contents: from the x-sheet's Record, three rounds through the tabs
Pictures, Sounds and Movers, the picture content's Record and Paint, and the x-sheet's Actions
page and back; after every switch the frame's buttons and tabs are there. In Movers a click on
every row of the layer list, the camera row ("No mover") included. Then the scene is saved from
the level window and its file written anew."""
import glob
import os
import re

from steps import Journey, camera_layer_list

FRAME = ["Save scene", "Help", "Close", "Pictures", "Sounds", "Movers"]


def scene_files(j):
    return glob.glob(os.path.join(j.folder, "movies", "*", "*.ba"))


def frame_check(j, level, after):
    fresh = j.current(level)
    j.check(fresh is not None, f"the level window closed after {after}")
    missing = [text for text in FRAME if fresh.gadget(text, "button") is None]
    j.check(not missing, f"after {after} the level window lacks {missing}")
    j.check(any(g.kind == "list" for g in fresh.gadgets),
            f"after {after} the level window shows no item strip")
    return fresh


def tab(j, level, name):
    j.click(level, name, "button")
    j.wait_for(f'the tab "{name}" on', lambda m: "on" in m.get(level.id).gadget(name, "button").flags,
               timeout=10)
    frame_check(j, level, f'the tab "{name}"')


with Journey("level_window") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.click(xsheet, "Record", "button")
    level = j.window(re.compile(r"^Record: "), timeout=10)
    frame_check(j, level, "the opening")
    for round_number in range(1, 4):
        tab(j, level, "Sounds")
        tab(j, level, "Movers")
        if round_number == 1:
            j.screenshot(level, "movers")
        tab(j, level, "Pictures")
        tab(j, level, "Paint")
        if round_number == 1:
            j.screenshot(level, "paint")
        tab(j, level, "Record")
        j.click(xsheet, "Actions", "button")
        j.click(xsheet, "Items", "button")
        frame_check(j, level, "the x-sheet's Actions and Items pages")
        tab(j, level, "Movers")
        tab(j, level, "Sounds")
        tab(j, level, "Pictures")

    tab(j, level, "Movers")
    rows = camera_layer_list(j.current(level)).rows
    j.check(len(rows) > 1, f"the layer list shows the rows {[r.text for r in rows]}")
    for index in range(len(rows)):
        row = camera_layer_list(j.current(level)).rows[index]
        j.click(level, row)
        j.wait_for(f"row {index + 1} ({row.text or 'a level'}) current",
                   lambda m: "current" in camera_layer_list(m.get(level.id)).rows[index].flags,
                   timeout=10)
        frame_check(j, level, f"a click on row {index + 1} of the layer list")
    j.screenshot(level, "camera_row")

    before = {path: os.stat(path).st_mtime_ns for path in scene_files(j)}
    j.click(level, "Save scene", "button")
    j.wait_for("the scene file written anew", lambda m: any(
        path not in before or os.stat(path).st_mtime_ns != before[path]
        for path in scene_files(j)), timeout=20)
    j.check(j.current(main) is not None and not any(
        w.title == "Attention!" for w in j.map.windows), "saving the scene showed a message")
    j.quit(main)
