#!/usr/bin/env python3
"""Saves of a scene that another station deleted while it is open here with unsaved work: the
level window's "Save scene" and the Save of the quit's question each ask where the scene goes
(the picker of the x-sheet's Save), instead of writing the work into a file that no entry of the
movie lists and calling the scene saved (and, for the quit, ending the run). "Create new" lists
the scene in the movie again with the work in its file, the other station's scene list shows it,
and the next quit ends the run without a question. Started again, the station opens the scene
with that work."""
import glob
import os
import re

from steps import MAIN_WINDOW, Journey, list_rows


def contents(j):
    caches = glob.glob(os.path.join(j.folder, "movies", "*", "a*.aa"))
    return b"".join(open(p, "rb").read() for p in caches)


def delete_scene(j, scenes, name):
    """Deletes the scene through the station's open scene list, its question answered Delete."""
    scenes = j.current(scenes)
    j.click(scenes, next(r for g in scenes.gadgets for r in g.rows if r.text == name))
    j.click(scenes, "Delete")
    question = j.window("Attention!", timeout=10)
    j.click(question, "Delete", "button")
    j.gone(question)
    j.wait_for(f'"{name}" gone from the list', lambda m: name not in list_rows(m, scenes),
               timeout=10)
    j.check(name.encode() not in contents(j), f"the movie's contents still list {name}")


def placed_again(j, b, list_a, before, work):
    """The picker b shows, asked before anything is written: "Create new" writes the work into a
    scene file (with b's user number in its name) that the movie lists, as a's scene list opened
    again then shows; answers that list."""
    picker = b.window(re.compile(r'^Save X-sheet to movie "Unnamed"$'), timeout=10)
    after = j.scene_files("*")
    j.check(after == before, "the save wrote a file before the scene had a place: "
                             f"{sorted(p for p in after if before.get(p) != after[p])}")
    j.check(b.field_after(picker, "Name:").text == "shot-1",
            "the picker does not offer the scene's own name")
    b.click(picker, "Create new")
    b.gone(picker)
    b.wait_for("the work written", lambda m: any(
        work in d for p, d in j.scene_files("*").items() if before.get(p) != d), timeout=20)
    j.check(b"shot-1" in contents(j), "the saved scene is not listed in the movie again")
    j.close(list_a)
    j.click(j.map.find(MAIN_WINDOW), "Scenes...")
    list_a = j.window(re.compile(r"^Scenes of movie: "), timeout=10)
    j.wait_for('"shot-1" listed again on a', lambda m: list_rows(m, list_a) == ["shot-1"],
               timeout=10)
    return list_a


with Journey("deleted_elsewhere_saves") as j:
    pair = j.two_stations("shot-1", xsheet=True)
    j.close(pair.xsheet_a)
    main_a, list_a, b, main_b = pair.main_a, pair.scenes_a, pair.b, pair.main_b

    # The level window's Save scene.
    sheet_b, level_b = b.paint_window(main_b, "shot-1")
    b.close(b.map.find(re.compile(r"^Scenes of movie: ")))
    b.expose(sheet_b, "b001", 3)
    delete_scene(j, list_a, "shot-1")
    before = j.scene_files("*")
    b.click(level_b, "Save scene")
    list_a = placed_again(j, b, list_a, before, b"b001")
    b.screenshot(b.current(sheet_b), "saved_from_level_window")
    b.close(level_b)

    # The quit's Save.
    sheet_b = b.current(sheet_b)
    b.expose(sheet_b, "b002", 2)
    delete_scene(j, list_a, "shot-1")
    b.click(main_b, "Quit")
    question = b.window("Attention!", timeout=10)
    j.check('"shot-1"' in question.message(), f"the quit asks {question.message()!r}")
    before = j.scene_files("*")
    b.click(question, "Save")
    list_a = placed_again(j, b, list_a, before, b"b002")
    j.screenshot(list_a, "listed_again")
    b.quit(main_b)
    j.close(list_a)
    j.quit(main_a)

    # Started again, a lists the scene once and opens it with b's latest work.
    main_a = j.restart()
    list_a = j.scene_list(main_a)
    xsheet = j.edit_scene(list_a, "shot-1")
    j.check(list_rows(j.idle(), list_a) == ["shot-1"], f"a lists {list_rows(j.map, list_a)}")
    j.screenshot(xsheet, "reopened")
    j.check("b002" in list_rows(j.idle(), xsheet), "the reopened scene does not list b's item")
    j.close(xsheet, list_a)
    j.quit(main_a)
