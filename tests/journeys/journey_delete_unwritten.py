#!/usr/bin/env python3
"""A scene deleted while the movie's contents cannot be written (the name the new contents are
written under is taken by a folder, as a folder the program may not write into refuses them):
the scene list's Delete, answered "Delete", says that the contents file cannot be written, the
scene stays listed and its files stay on disk; started again, the scene is listed and opens with
its work and no message. Once the contents can be written again, Delete deletes the scene for
good: not listed, its files gone, and not listed after a restart either."""
import glob
import os
import re
import shutil

from steps import Journey, list_rows

CANNOT_WRITE = re.compile(r'^Failed to open file "(.*)" ?for writing, operation canceled\.$')


def scene_files(j):
    return sorted(os.path.basename(p) for p in glob.glob(os.path.join(j.folder, "movies", "*", "b*")))


def delete(j, scenes, name):
    row = next(r for g in j.map.get(scenes.id).gadgets for r in g.rows if r.text == name)
    j.click(scenes, row)
    j.click(scenes, "Delete")
    question = j.window("Attention!", timeout=10)
    j.click(question, "Delete")
    j.gone(question)



with Journey("delete_unwritten") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.expose(xsheet, "a001", 3)
    j.click(xsheet, "Save")
    j.saved(xsheet)
    j.close(xsheet)
    files = scene_files(j)
    j.check(files, "the saved scene has no file in the movie folder")
    contents = glob.glob(os.path.join(j.folder, "movies", "*", "aaaaaaaa.aa"))
    j.check(len(contents) == 1, f"no contents file in the movie folder: {contents}")
    blocker = contents[0] + "w"
    os.makedirs(blocker)

    delete(j, scenes, "shot-1")
    message = j.wait_for("the message that the contents cannot be written", lambda m: next(
        (w for w in m.windows if CANNOT_WRITE.match(w.message())), None), timeout=10)
    j.screenshot(message, "cannot_write")
    named = "".join(CANNOT_WRITE.match(message.message()).group(1).split())
    j.check(named == contents[0], f'the message names "{named}", not {contents[0]}')
    j.click(message, "OK.")
    j.gone(message)
    ui_map = j.idle()
    j.check(list_rows(ui_map, scenes) == ["shot-1"],
            f"the scene list shows {list_rows(ui_map, scenes)} after the refused delete")
    j.check(scene_files(j) == files, f"the scene's files {files} became {scene_files(j)}")
    j.click(scenes, "Close")
    j.gone(scenes)
    j.quit(main)

    main = j.restart()
    scenes = j.scene_list(main)
    j.wait_for('"shot-1" listed', lambda m: list_rows(m, scenes) == ["shot-1"], timeout=10)
    xsheet = j.edit_scene(scenes, "shot-1")
    ui_map = j.idle()
    j.check(not any(w.title == "Attention!" for w in ui_map.windows),
            f"a message on opening the scene: {[w.message() for w in ui_map.windows]}")
    j.check(any(r.text == "a001" for g in ui_map.get(xsheet.id).gadgets for r in g.rows),
            "the scene opened without its item a001")
    j.close(xsheet)

    shutil.rmtree(blocker)
    delete(j, scenes, "shot-1")
    j.wait_for("the scene gone from the list", lambda m: list_rows(m, scenes) == [], timeout=10)
    j.check(scene_files(j) == [], f"the deleted scene's files stay: {scene_files(j)}")
    j.click(scenes, "Close")
    j.gone(scenes)
    j.quit(main)

    main = j.restart()
    scenes = j.scene_list(main)
    ui_map = j.idle()
    j.check(list_rows(ui_map, scenes) == [], f"after a restart the list shows {list_rows(ui_map, scenes)}")
    j.click(scenes, "Close")
    j.gone(scenes)
    j.quit(main)
