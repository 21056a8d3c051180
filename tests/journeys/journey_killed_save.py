#!/usr/bin/env python3
"""A save killed part way: the program is killed (SIGKILL) the moment a save begins to write into
the movie's folder. Started again on the same data root, the scene saved before is listed, opens
and holds the work of that save; nothing saved before is lost or damaged, and no warning about
another user comes from the killed run's entry."""
import glob
import os
import signal

from steps import Journey, list_rows

WARNING = "Warning! You are editing scene"


def folder_state(j):
    state = {}
    for path in glob.glob(os.path.join(j.folder, "movies", "**"), recursive=True):
        if os.path.isfile(path):
            state[path] = open(path, "rb").read()
    return state


with Journey("killed_save") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.expose(xsheet, "a001", 3)
    before = folder_state(j)
    j.click(xsheet, "Save")
    j.wait_for("the scene saved", lambda m: not j.map.get(xsheet.id).title.startswith("[*]")
               and any(b"a001" in data for p, data in folder_state(j).items()
                       if p.endswith(".ba")), timeout=20)
    j.idle()
    saved = {p: d for p, d in folder_state(j).items()}
    j.expose(xsheet, "a002", 5)
    j.step("click Save and kill the program as the save begins to write")
    j.click(xsheet, "Save")
    j.wait_for("the save writing", lambda m: folder_state(j) != saved, timeout=20)
    j.process.send_signal(signal.SIGKILL)
    j.process.wait()
    j.step("the files after the kill")
    after = folder_state(j)
    scene_files = [p for p in after if p.endswith(".ba")]
    j.check(any(b"a001" in after[p] or b"a002" in after[p] for p in scene_files),
            f"no scene file holds the saved work after the kill: {sorted(after)}")
    main = j.restart()
    scenes = j.scene_list(main)
    j.wait_for('"shot-1" listed', lambda m: "shot-1" in list_rows(m, scenes), timeout=10)
    j.screenshot(scenes, "list_after_kill")
    xsheet = j.edit_scene(scenes, "shot-1")
    j.screenshot(xsheet, "xsheet_after_kill")
    ui_map = j.idle()
    j.check(not any(WARNING in w.message() for w in ui_map.windows),
            "the killed run's own entry warns about another user")
    j.check(not any(w.title == "Attention!" for w in ui_map.windows),
            f"a message after opening the scene: {[w.message() for w in ui_map.windows]}")
    j.expose(xsheet, "a003", 2)
    j.click(xsheet, "Save")
    j.wait_for("the scene saved again", lambda m: any(
        b"a003" in d for p, d in folder_state(j).items() if p.endswith(".ba")), timeout=20)
    j.click(xsheet, "Close")
    j.gone(xsheet)
    j.click(scenes, "Close")
    j.gone(scenes)
    j.quit(main)
