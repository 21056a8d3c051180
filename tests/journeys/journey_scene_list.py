#!/usr/bin/env python3
"""Scene list: a new scene, renamed, duplicated and deleted through the scene list dialog; each
change is listed at once and lands in the movie's folder; the Delete question shows its text and
its buttons."""
import glob
import os
import re

from steps import Journey


def rows(ui_map, window):
    fresh = ui_map.get(window.id)
    return [r.text for g in fresh.gadgets for r in g.rows] if fresh else []


def scene_files(j):
    """The scene files of the movie folder (their earlier versions end in "v")."""
    return sorted(os.path.basename(p) for p in glob.glob(os.path.join(j.folder, "movies", "*",
                                                                      "*.ba")))


def contents(j):
    caches = glob.glob(os.path.join(j.folder, "movies", "*", "a*.aa"))
    return b"".join(open(p, "rb").read() for p in caches)


with Journey("scene_list") as j:
    main = j.first_start()
    j.click(main, "Scenes...")
    scenes = j.window(re.compile(r"^Scenes of movie: Unnamed$"), timeout=10)
    name = j.field_after(scenes, "Name:")

    j.replace_text(scenes, name, "shot-1")
    j.click(scenes, "New scene")
    j.wait_for('the new scene "shot-1" listed', lambda m: rows(m, scenes) == ["shot-1"],
               timeout=10)
    j.check(len(scene_files(j)) == 1, f"the movie folder holds the scene files {scene_files(j)}")
    j.check(b"shot-1" in contents(j), "the movie's contents do not name shot-1")

    j.replace_text(scenes, name, "shot-2")
    j.click(scenes, "Rename")
    j.wait_for('the scene listed as "shot-2"', lambda m: rows(m, scenes) == ["shot-2"],
               timeout=10)
    j.check(b"shot-2" in contents(j) and b"shot-1" not in contents(j),
            "the movie's contents do not hold the new name alone")

    j.replace_text(scenes, name, "shot-3")
    j.click(scenes, "Duplicate")
    j.wait_for('the duplicate "shot-3" listed', lambda m: rows(m, scenes) == ["shot-2", "shot-3"],
               timeout=10)
    j.check(len(scene_files(j)) == 2, f"the movie folder holds the scene files {scene_files(j)}")
    j.screenshot(scenes, "two_scenes")

    duplicate = next(r for g in j.map.get(scenes.id).gadgets for r in g.rows
                     if r.text == "shot-3")
    j.click(scenes, duplicate)
    j.click(scenes, "Delete")
    question = j.window("Attention!", timeout=10)
    shot = j.screenshot(question, "delete_question")
    buttons = question.texts("button")
    j.check(question.message().strip(), f"the Delete question has no text; it shows "
                                        f"{question.texts()}")
    j.check(len(buttons) == 2 and all(t.strip() for t in buttons),
            f"the Delete question's buttons read {buttons}")
    j.check("Cancel" in buttons, f"the Delete question's buttons read {buttons}")
    for gadget in question.gadgets:
        if gadget.kind in ("label", "button"):
            j.check_drawn(shot, question, gadget)
    j.click(question, next(t for t in buttons if t != "Cancel"), "button")
    j.gone(question)
    j.wait_for('"shot-3" gone from the list', lambda m: rows(m, scenes) == ["shot-2"], timeout=10)
    j.check(len(scene_files(j)) == 1, f"the movie folder holds the scene files {scene_files(j)}")
    j.check(b"shot-3" not in contents(j), "the movie's contents still name shot-3")
    j.click(scenes, "Close")
    j.gone(scenes)
    j.quit(main)
