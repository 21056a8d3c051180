#!/usr/bin/env python3
"""A bad scene file: the scene list's "Load file" on files that are not scenes (the program's own
log "tamlodbg", a PNG picture, an empty file), each chosen by a double click in the "Load scene"
selector, ends with the message that the file failed to load; the scene list stays as it was and
the program goes on (a new scene is made and listed) with no sanitizer report."""
import os
import re
import subprocess

from steps import Journey

# The lines are joined with blanks, so a line may end at any blank or after the closing quote.
FAILED = re.compile(r'^Failed to load file "(.*)" ?\. Maybe the file is corrupt or its type is not '
                    r'supported for loading\.$')


def rows(ui_map, window):
    fresh = ui_map.get(window.id)
    return [r.text for g in fresh.gadgets for r in g.rows] if fresh else []


with Journey("bad_scene_file") as j:
    main = j.first_start()
    subprocess.run(["convert", "-size", "8x8", "xc:red", os.path.join(j.folder, "picture.png")],
                   check=True, timeout=60)
    open(os.path.join(j.folder, "empty"), "wb").close()
    j.click(main, "Scenes...")
    scenes = j.window(re.compile(r"^Scenes of movie: Unnamed$"), timeout=10)
    for name in ("tamlodbg", "picture.png", "empty"):
        j.click(scenes, "Load file")
        selector = j.window("Load scene", timeout=10)
        row = j.wait_for(f'"{name}" in the selector', lambda m: next(
            (r for g in m.get(selector.id).gadgets for r in g.rows if r.text == name), None),
            timeout=10)
        j.click(selector, row, double=True)
        message = j.wait_for(f'the message about "{name}"', lambda m: next(
            (w for w in m.windows if FAILED.match(w.message())), None), timeout=20)
        # The message's lines are joined with blanks: a path wrapped over lines gets them too.
        shown = "".join(FAILED.match(message.message()).group(1).split())
        j.check(shown.endswith(name), f'the message names "{shown}", not the file {name}')
        j.screenshot(message, f"failed_{name.replace('.', '_')}")
        j.click(message, message.texts("button")[0], "button")
        j.gone(message)
        ui_map = j.idle()
        j.check(ui_map.get(selector.id) is None, "the selector stays open after the failed load")
        j.check(ui_map.get(scenes.id) is not None, "the scene list closed after the failed load")
        j.check(rows(ui_map, scenes) == [], f"the scene list shows {rows(ui_map, scenes)}")
    j.replace_text(scenes, j.field_after(scenes, "Name:"), "after")
    j.click(scenes, "New scene")
    j.wait_for('the new scene "after" listed', lambda m: rows(m, scenes) == ["after"],
               timeout=10)
    j.click(scenes, "Close")
    j.gone(scenes)
    j.quit(main)
