#!/usr/bin/env python3
"""Two stations open one scene one after the other: station A saves its work and closes the
scene, then station B, which opened the scene before A saved, changes it and clicks Save. B is
told that the scene was saved on another station and nothing is written over A's work; B keeps
its changes, and "Save as" with "Write over" on the scene replaces A's version deliberately,
A's version then being the scene's backup."""
import re

from steps import Journey

TOLD = "was saved on another station after it was opened here"


def open_scene(station, main, name):
    """The scene list on the movie, the scene's row chosen, "Edit scene", the list closed again:
    answers the x-sheet window."""
    scenes = station.scene_list(main)
    station.click(scenes, next(r for g in scenes.gadgets for r in g.rows if r.text == name))
    station.click(scenes, "Edit scene")
    xsheet = station.window(re.compile(f'^(\\[\\*\\] )?Exposure sheet: "{name}"'), timeout=10)
    station.close(scenes)
    return xsheet


def written(j, station, what, before):
    """Waits until a scene file differs from what it held before; answers its path."""
    return station.wait_for(what, lambda m: next(
        (p for p, d in j.scene_files().items() if before.get(p) != d), None), timeout=20)


with Journey("saved_elsewhere") as j:
    pair = j.two_stations("shot-1", xsheet=True)
    j.close(pair.xsheet_a, pair.scenes_a)
    main_a, b, main_b = pair.main_a, pair.b, pair.main_b
    sheet_a = open_scene(j, main_a, "shot-1")
    sheet_b = open_scene(b, main_b, "shot-1")

    j.expose(sheet_a, "a001", 3)
    before = j.scene_files()
    j.click(sheet_a, "Save")
    current = written(j, j, "A's save written", before)
    j.close(sheet_a)
    version_a = open(current, "rb").read()
    j.check(b"a001" in version_a, "A's work is not in the scene's file")

    b.expose(sheet_b, "b001", 3)
    every_version = j.scene_files("*.ba*")
    before = j.scene_files()
    b.click(sheet_b, "Save")
    told = b.wait_for("B told of A's save", lambda m: next(
        (w for w in m.windows if TOLD in w.message()), None), timeout=15)
    b.screenshot(told, "told")
    j.check('"shot-1"' in told.message(), f"the message does not name the scene: {told.message()!r}")
    b.click(told, told.texts("button")[0], "button")
    b.gone(told)
    b.idle()
    j.check(j.scene_files("*.ba*") == every_version, "B's Save wrote over A's work")
    j.check(b.current(sheet_b).title.startswith("[*] "), "B's x-sheet lost its unsaved mark")

    b.write_over(sheet_b, "Unnamed", "shot-1")
    j.check(written(j, b, "B's version written over", before) == current,
            "B's Write over wrote another file than the scene's")
    j.check(b"b001" in open(current, "rb").read(), "B's work is not the scene's current version")
    j.check(open(current + "v", "rb").read() == version_a,
            "A's version is not kept as the scene's backup")
    b.close(sheet_b)
    b.quit(main_b)
    j.quit(main_a)
