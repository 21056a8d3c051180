#!/usr/bin/env python3
"""Two stations: two programs on one data tree, each with a HOME of its own (so two users with
user numbers of their own). Editing different scenes, both saves are kept. Editing the same
scene, each station is told of the other before it saves; the second Save is refused, as the
scene was saved on the other station meanwhile, and its "Save as" with "Write over" makes the
later version the scene's current file and the earlier one its backup. A scene that one station deletes while
the other has it open keeps the other's work: its Save asks where the scene goes, and "Create
new" lists it in the movie again with the work in its file."""
import glob
import os
import re

from steps import Journey

WARNING = "Warning! You are editing scene"
SAVED_ELSEWHERE = "was saved on another station after it was opened here"


def rows(ui_map, window):
    fresh = ui_map.get(window.id)
    return [r.text for g in fresh.gadgets for r in g.rows] if fresh else []


def contents(j):
    caches = glob.glob(os.path.join(j.folder, "movies", "*", "a*.aa"))
    return b"".join(open(p, "rb").read() for p in caches)


def scene_files(j):
    return set(glob.glob(os.path.join(j.folder, "movies", "*", "*.ba")))


def open_scene(station, main, name):
    """The station's scene list on the movie, the scene's row chosen, "Edit scene": answers the
    scene list and the x-sheet window."""
    scenes = station.scene_list(main)
    row = next(r for g in scenes.gadgets for r in g.rows if r.text == name)
    station.click(scenes, row)
    station.click(scenes, "Edit scene")
    xsheet = station.window(re.compile(f'^(\\[\\*\\] )?Exposure sheet: "{name}"'), timeout=10)
    return scenes, xsheet


def open_both(j, b, main_a, main_b, name_a, name_b):
    """Each station opens a scene's x-sheet through its scene list, which it closes again."""
    list_a, sheet_a = open_scene(j, main_a, name_a)
    close(j, list_a)
    list_b, sheet_b = open_scene(b, main_b, name_b)
    close(b, list_b)
    return sheet_a, sheet_b


def snapshot(j):
    return {p: open(p, "rb").read() for p in scene_files(j)}


def save(j, station, xsheet):
    """Clicks Save and waits until a scene file of the movie was written; answers its path."""
    before = snapshot(j)
    station.click(xsheet, "Save")
    written = station.wait_for("a scene file written", lambda m: next(
        (p for p, data in snapshot(j).items() if before.get(p) != data), None), timeout=20)
    return written


def told(station):
    """Waits for the warning about the other user on the same scene and answers it."""
    warning = station.wait_for("the warning about the other user", lambda m: next(
        (w for w in m.windows if WARNING in w.message()), None), timeout=15)
    station.screenshot(warning, "warned")
    station.click(warning, warning.texts("button")[0], "button")
    station.gone(warning)
    return warning.message()


def not_told(station):
    ui_map = station.idle()
    station.check(not any(WARNING in w.message() for w in ui_map.windows),
                  f"{station.name} was warned about a scene nobody else edits")


def close(station, window):
    station.click(window, "Close")
    station.gone(window)


with Journey("two_stations") as j:
    pair = j.two_stations("shot-1")
    main_a, scenes, b, main_b = pair.main_a, pair.scenes_a, pair.b, pair.main_b
    j.replace_text(scenes, j.field_after(scenes, "Name:"), "shot-2")
    j.click(scenes, "New scene")
    j.wait_for("both scenes listed", lambda m: rows(m, scenes) == ["shot-1", "shot-2"], timeout=10)
    close(j, scenes)

    # Different scenes: both saved, both kept, nobody warned.
    sheet_a, sheet_b = open_both(j, b, main_a, main_b, "shot-1", "shot-2")
    j.expose(sheet_a, "a001", 3)
    b.expose(sheet_b, "b001", 5)
    not_told(j)
    not_told(b)
    first = save(j, j, sheet_a)
    second = save(j, b, sheet_b)
    j.check(first != second and b"a001" in open(first, "rb").read() and
            b"b001" in open(second, "rb").read(),
            f"the two saves did not land in two scene files: {first}, {second}")
    j.check(b"shot-1" in contents(j) and b"shot-2" in contents(j),
            "the movie's contents do not list both scenes")
    close(j, sheet_a)
    close(b, sheet_b)

    # The same scene: each station is told of the other before it saves.
    sheet_a, sheet_b = open_both(j, b, main_a, main_b, "shot-1", "shot-1")
    j.expose(sheet_a, "a002", 7)
    b.expose(sheet_b, "b002", 9)
    text_b = told(b)
    text_a = told(j)
    j.check('"shot-1"' in text_a and '"shot-1"' in text_b,
            f"the warnings do not name the scene: {text_a!r} / {text_b!r}")
    shot = save(j, j, sheet_a)
    version_a = open(shot, "rb").read()
    j.check(shot == first and b"a002" in version_a, f"the first save of shot-1 wrote {shot}")
    before = snapshot(j)
    b.click(sheet_b, "Save")
    refused = b.wait_for("the save refused", lambda m: next(
        (w for w in m.windows if SAVED_ELSEWHERE in w.message()), None), timeout=15)
    b.click(refused, refused.texts("button")[0], "button")
    b.gone(refused)
    b.idle()
    j.check(snapshot(j) == before, "the second Save wrote over the first station's version")
    b.write_over(sheet_b, "Unnamed", "shot-1")
    j.check(b.wait_for("the second version written", lambda m: next(
        (p for p, data in snapshot(j).items() if before.get(p) != data), None), timeout=20) == shot,
            "the second save of shot-1 wrote another file")
    current = open(shot, "rb").read()
    j.check(b"b002" in current and b"a002" not in current,
            "the second station's version is not the current one")
    j.check(os.path.exists(shot + "v") and open(shot + "v", "rb").read() == version_a,
            "the first station's version is not kept as the scene's backup")
    close(j, sheet_a)
    close(b, sheet_b)

    # One station deletes a scene the other has open: the other's Save asks where it goes.
    list_a, sheet_a = open_scene(j, main_a, "shot-2")
    j.expose(sheet_a, "a003", 4)
    list_b = b.scene_list(main_b)
    b.click(list_b, next(r for g in list_b.gadgets for r in g.rows if r.text == "shot-2"))
    b.click(list_b, "Delete")
    question = b.window("Attention!", timeout=10)
    b.click(question, next(t for t in question.texts("button") if t != "Cancel"), "button")
    b.gone(question)
    b.wait_for('"shot-2" gone from the list', lambda m: rows(m, list_b) == ["shot-1"], timeout=10)
    close(b, list_b)
    j.check(b"shot-2" not in contents(j), "the movie's contents still list shot-2")
    j.click(sheet_a, "Save")
    picker = j.window(re.compile(r'^Save X-sheet to movie "Unnamed"$'), timeout=10)
    j.screenshot(picker, "save_to_movie")
    j.check(j.field_after(picker, "Name:").text == "shot-2",
            "the picker does not offer the scene's own name")
    before = snapshot(j)
    j.click(picker, "Create new")
    j.gone(picker)
    written = j.wait_for("the scene written again", lambda m: next(
        (p for p, data in snapshot(j).items() if before.get(p) != data), None), timeout=20)
    j.check(b"a003" in open(written, "rb").read(), "the work is not in the written scene file")
    j.check(b"shot-2" in contents(j), "the saved scene is not listed in the movie again")
    j.wait_for("both scenes listed again", lambda m: rows(m, list_a) == ["shot-1", "shot-2"],
               timeout=10)
    close(j, list_a)
    close(j, sheet_a)
    b.quit(main_b)
    j.quit(main_a)
