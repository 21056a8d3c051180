#!/usr/bin/env python3
"""A new scene keeps the name typed for it when the movie's scenes changed meanwhile: station A's
scene list is open; station B makes a scene in the same movie; A types a name and clicks "New
scene". A's new scene is listed under the typed name (next to B's scene, which A's list takes in),
and its file holds that name, also for B once B's list is opened again."""
import glob
import os

from steps import Journey, list_rows


def scene_files(j):
    return {os.path.basename(p): open(p, "rb").read()
            for p in glob.glob(os.path.join(j.folder, "movies", "*", "*.ba"))}


with Journey("new_scene_name") as j:
    pair = j.two_stations("layout")
    main_a, scenes_a, b, main_b = pair.main_a, pair.scenes_a, pair.b, pair.main_b
    scenes_b = b.new_scene(main_b, "from-b")
    b.close(scenes_b)

    before = scene_files(j)
    j.replace_text(scenes_a, j.field_after(scenes_a, "Name:"), "shot-a")
    j.click(scenes_a, "New scene")
    j.wait_for("A's new scene listed", lambda m: len(list_rows(m, scenes_a)) == 3, timeout=10)
    j.screenshot(scenes_a, "listed")
    ui_map = j.idle()
    j.check(list_rows(ui_map, scenes_a) == ["from-b", "layout", "shot-a"],
            f"A's scene list shows {list_rows(ui_map, scenes_a)}")
    written = [d for n, d in scene_files(j).items() if n not in before]
    j.check(len(written) == 1 and b"shot-a" in written[0],
            f"the new scene's file does not hold the name shot-a: {[d[:80] for d in written]}")
    j.close(scenes_a)

    scenes_b = b.scene_list(main_b)
    b.wait_for("A's scene in B's list",
               lambda m: list_rows(m, scenes_b) == ["from-b", "layout", "shot-a"], timeout=10)
    b.close(scenes_b)
    b.quit(main_b)
    j.quit(main_a)
