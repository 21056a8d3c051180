#!/usr/bin/env python3
"""Quitting with unsaved work in a scene that another station deleted meanwhile: the Save of the
quit's question asks where the scene goes (the picker of the x-sheet's Save) and the program goes
on, instead of writing the work into a file that no entry of the movie lists and ending the run.
"Create new" lists the scene in the movie again with the work in its file; the other station's
scene list shows it, and the next quit ends the run without a question."""
import glob
import os
import re

from steps import Journey, list_rows


def contents(j):
    caches = glob.glob(os.path.join(j.folder, "movies", "*", "a*.aa"))
    return b"".join(open(p, "rb").read() for p in caches)


def open_scene(station, main, name):
    """The scene list on the movie, the scene's row chosen, "Edit scene", the list closed again:
    answers the x-sheet window."""
    station.click(main, "Scenes...")
    scenes = station.window(re.compile(r"^Scenes of movie: "), timeout=10)
    station.click(scenes, next(r for g in scenes.gadgets for r in g.rows if r.text == name))
    station.click(scenes, "Edit scene")
    xsheet = station.window(re.compile(f'^(\\[\\*\\] )?Exposure sheet: "{name}"'), timeout=10)
    station.close(scenes)
    return xsheet


with Journey("quit_deleted_elsewhere") as j:
    main_a = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main_a, "shot-1")
    j.close(xsheet, scenes)
    b = j.station("b")
    b.start()
    main_b = b.main_window_with_movie("Unnamed")
    sheet_b = open_scene(b, main_b, "shot-1")
    b.expose(sheet_b, "b001", 3)

    j.click(main_a, "Scenes...")
    list_a = j.window(re.compile(r"^Scenes of movie: "), timeout=10)
    j.click(list_a, next(r for g in list_a.gadgets for r in g.rows if r.text == "shot-1"))
    j.click(list_a, "Delete")
    question = j.window("Attention!", timeout=10)
    j.click(question, "Delete", "button")
    j.gone(question)
    j.wait_for('"shot-1" gone from a\'s list', lambda m: list_rows(m, list_a) == [], timeout=10)
    j.check(b"shot-1" not in contents(j), "the movie's contents still list shot-1")

    b.click(main_b, "Quit")
    question = b.window("Attention!", timeout=10)
    j.check('"shot-1"' in question.message(), f"the quit asks {question.message()!r}")
    before = j.scene_files("*")
    b.click(question, "Save")
    picker = b.window(re.compile(r'^Save X-sheet to movie "Unnamed"$'), timeout=10)
    b.screenshot(picker, "picker")
    after = j.scene_files("*")
    j.check(after == before, "the quit's Save wrote a file before the scene had a place: "
                             f"{sorted(set(after) - set(before))}")
    j.check(b.field_after(picker, "Name:").text == "shot-1",
            "the picker does not offer the scene's own name")
    b.click(picker, "Create new")
    b.gone(picker)
    # The scene's new file carries b's user number in its name.
    b.wait_for("the work written", lambda m: any(
        b"b001" in d for p, d in j.scene_files("*").items() if before.get(p) != d), timeout=20)
    j.check(b"shot-1" in contents(j), "the saved scene is not listed in the movie again")
    j.wait_for('"shot-1" listed again on a', lambda m: list_rows(m, list_a) == ["shot-1"],
               timeout=75)
    j.screenshot(list_a, "listed_again")
    b.quit(main_b)
    j.close(list_a)
    j.quit(main_a)
