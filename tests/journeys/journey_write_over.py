#!/usr/bin/env python3
"""An x-sheet's scene saved over itself through "Save as" and "Write over" keeps its name: the
x-sheet window's title, the scene list and the written scene file all still name it, and the
scene opens again by that name."""
import re

from steps import Journey, list_rows


with Journey("write_over") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.expose(xsheet, "a001", 3)
    before = j.scene_files()
    j.write_over(xsheet, "Unnamed", "shot-1")
    path = j.wait_for("the scene written", lambda m: next(
        (p for p, d in j.scene_files().items() if before.get(p) != d), None), timeout=20)
    ui_map = j.idle()
    title = ui_map.get(xsheet.id).title
    j.screenshot(xsheet, "written_over")
    j.check(title.startswith('Exposure sheet: "shot-1"'), f"the x-sheet window is titled {title!r}")
    j.check(list_rows(ui_map, scenes) == ["shot-1"], f"the scene list shows {list_rows(ui_map, scenes)}")
    data = open(path, "rb").read()
    j.check(b"a001" in data and b"shot-1" in data, "the written file lacks the work or the name")
    j.close(xsheet, scenes)
    scenes = j.scene_list(main)
    xsheet = j.edit_scene(scenes, "shot-1")
    j.check(b"a001" in open(path, "rb").read(), "the scene file changed on opening")
    j.close(xsheet, scenes)
    j.quit(main)
