#!/usr/bin/env python3
"""Versions named as they are: a scene with a temporary save (the file the save reminder's "Save
temporary file" writes beside the scene's file, here the scene's later work put there) asks on
opening; "Load temporary" opens the later work, marked as changed and not called the previous
version; its Save makes it the scene's file and removes the temporary save. A scene whose file
is cut short opens from its backup with the notice and " (PREVIOUS)" in the x-sheet's title; once
saved, the title no longer calls it the previous version."""
import glob
import os
import re

from steps import Journey

PREVIOUS = " (PREVIOUS)"
BACKUP_NOTICE = ("could not be loaded; its backup version was loaded instead. Check the scene and "
                 "save it.")


def scene_file(j, suffix=""):
    return glob.glob(os.path.join(j.folder, "movies", "*", "baaaaaaa.ba"))[0] + suffix


def cells(ui_map, xsheet):
    return [r.text for g in ui_map.get(xsheet.id).gadgets for r in g.rows]


def save(j, xsheet, item):
    j.click(xsheet, "Save")
    j.wait_for(f"{item} saved", lambda m: item.encode() in open(scene_file(j), "rb").read() and
               not m.get(xsheet.id).title.startswith("[*]"), timeout=20)


def reopen(j, main):
    """Starts the program again and chooses "Edit scene" on shot-1 in the scene list."""
    main = j.restart()
    scenes = j.scene_list(main)
    row = j.wait_for('"shot-1" listed', lambda m: next(
        (r for g in m.get(scenes.id).gadgets for r in g.rows if r.text == "shot-1"), None),
        timeout=10)
    j.click(scenes, row)
    j.click(scenes, "Edit scene")
    return main, scenes


with Journey("temporary_save") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.expose(xsheet, "a001", 2)
    save(j, xsheet, "a001")
    earlier = open(scene_file(j), "rb").read()
    j.expose(xsheet, "a002", 2)
    save(j, xsheet, "a002")
    later = open(scene_file(j), "rb").read()
    j.close(xsheet, scenes)
    j.quit(main)
    j.step("the later work becomes the temporary save, the earlier one the scene's file")
    with open(scene_file(j, "x"), "wb") as f:
        f.write(later)
    with open(scene_file(j), "wb") as f:
        f.write(earlier)

    main, scenes = reopen(j, main)
    question = j.wait_for("the temporary-save question", lambda m: next(
        (w for w in m.windows if w.gadget("Load temporary", "button")), None), timeout=10)
    j.click(question, "Load temporary")
    xsheet = j.window(re.compile(r'^(\[\*\] )?Exposure sheet: "shot-1"'), timeout=10)
    ui_map = j.idle()
    title = ui_map.get(xsheet.id).title
    j.screenshot(xsheet, "temporary_loaded")
    j.check("a002" in cells(ui_map, xsheet), "the temporary save opened without its item a002")
    j.check(title.startswith("[*]"), f'the temporary save is not marked as changed: "{title}"')
    j.check(not title.endswith(PREVIOUS), f'the temporary save is called "{title}"')
    save(j, xsheet, "a002")
    title = j.current(xsheet).title
    j.check(not title.endswith(PREVIOUS), f'after its save the x-sheet is called "{title}"')
    j.check(not os.path.exists(scene_file(j, "x")), "the temporary save stays after the save")
    j.close(xsheet, scenes)
    j.quit(main)

    j.step("cut the scene's file short")
    data = open(scene_file(j), "rb").read()
    with open(scene_file(j), "wb") as f:
        f.write(data[:len(data) // 2])
    main, scenes = reopen(j, main)
    notice = j.wait_for("the backup notice", lambda m: next(
        (w for w in m.windows if BACKUP_NOTICE in w.message()), None), timeout=10)
    j.click(notice, "OK.")
    j.gone(notice)
    xsheet = j.window(re.compile(r'^(\[\*\] )?Exposure sheet: "shot-1"'), timeout=10)
    j.check(j.current(xsheet).title.endswith(PREVIOUS),
            f'the backup is not called the previous version: "{j.map.get(xsheet.id).title}"')
    j.expose(xsheet, "a003", 1)
    save(j, xsheet, "a003")
    title = j.current(xsheet).title
    j.screenshot(xsheet, "backup_saved")
    j.check(not title.endswith(PREVIOUS), f'after its save the x-sheet is called "{title}"')
    j.close(xsheet, scenes)
    j.quit(main)
