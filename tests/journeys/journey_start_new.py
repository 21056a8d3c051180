#!/usr/bin/env python3
"""Start new on a scene from the disk: a scene with a picture item (a PNG made by ImageMagick)
is saved, the program quits and starts again, the scene is opened from the scene list and the
x-sheet's "Start new" replaces it by a new empty scene: the window goes on titled as an unsaved
scene with an empty item list, and the program runs on and quits cleanly (the old scene's item
list is not read after the scene went)."""
import os
import subprocess

from steps import Journey

def items(ui_map, window):
    fresh = ui_map.get(window.id)
    return [r.text for g in fresh.gadgets if g.kind == "list" for r in g.rows] if fresh else []


with Journey("start_new") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    picture = os.path.join(j.folder, "drawing.png")
    subprocess.run(["convert", "-size", "64x48", "xc:white", "-fill", "black", "-draw",
                    "circle 32,24 32,8", picture], check=True)
    j.load_item(xsheet, picture)
    j.wait_for('the item "drawing" listed', lambda m: "drawing" in items(m, xsheet), timeout=10)
    j.click(xsheet, "Save", "button")
    j.quit(main)

    main = j.restart()
    scenes = j.scene_list(main)
    xsheet = j.edit_scene(scenes, "shot-1")
    j.click(xsheet, "Actions")
    j.wait_for('the item "drawing" listed', lambda m: "drawing" in items(m, xsheet), timeout=10)
    j.screenshot(xsheet, "loaded")

    j.click(xsheet, "Start new", "button")
    fresh = j.wait_for("the x-sheet window showing a new unsaved scene", lambda m: next(
        (w for w in m.windows if w.title.startswith('Unsaved scene "?"')), None), timeout=10)
    j.screenshot(fresh, "started_new")
    j.check(items(j.map, fresh) == [], f"the new scene's item list shows {items(j.map, fresh)}")
    j.quit(main)
