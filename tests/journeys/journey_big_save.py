#!/usr/bin/env python3
"""Big save: a scene holding four 4000x3000 pictures (about 190 MB of picture data, loaded with
"Load item" from one JPEG made by ImageMagick) is saved with the x-sheet's "Save". The save runs
in steps with its progress window while the program goes on answering: the ping right after the
click finds the progress window open, the program answers pings until the scene is written (the
longest answer is logged), and a click on "New item" made while it is written changes nothing
(the scene is not edited under the writer). The saved file holds the pictures and the title loses its "[*]". A second save stopped
with the progress window's "Stop" keeps the file of the first save as it was, leaves no file of
its own beside it and keeps the scene marked as changed. The level window's "Save scene" then
writes the changed scene in steps too.
"""
import glob
import os
import re

from steps import Journey, files_bytes, list_rows, run, PROGRESS

PICTURES = 4


def movie_files(j):
    return files_bytes(glob.glob(os.path.join(j.folder, "movies", "**"), recursive=True))


def scene_file(files):
    return max((p for p in files if p.endswith(".ba")), key=lambda p: len(files[p]))


def answered(j):
    """Pings the main window and answers the map that answered it, with the time it took."""
    return j.answered_ping()


def written_while_answering(j, window, button):
    """Clicks the window's save button and pings until the progress window has closed; checks
    that the first answer came with the progress window open."""
    j.step(f'click "{button}" in "{window.title}" and ping while the scene is written')
    j.click_unwaited(window, button)
    shown, worst = answered(j)
    j.check(shown.find(PROGRESS) is not None,
            f'the program answered only after the save of "{window.title}": its windows '
            f"{[w.title for w in shown.windows]}")
    while shown.find(PROGRESS) is not None:
        shown, took = answered(j)
        worst = max(worst, took)
    # How long the steps hold the window shows in the log; the time is the machine's, so it is
    # not checked here (the pings answered while the progress window is open show the steps).
    print(f"the save's worst answer took {worst * 1000:.0f} ms", flush=True)


with Journey("big_save") as j:
    main = j.first_start()
    _, xsheet = j.new_scene_xsheet(main, "big")
    picture = os.path.join(j.folder, "backdrop.jpg")
    run(["convert", "-size", "4000x3000", "plasma:", "-quality", "95", picture])
    for _ in range(PICTURES):
        j.load_item(xsheet, picture)
    items = list_rows(j.idle(), xsheet)
    j.check(len(items) == PICTURES, f"the side list shows {items} after {PICTURES} loads")

    # Saved in steps; a click on "New item" while it is written adds no item.
    j.replace_text(xsheet, j.field_after(xsheet, "Item:"), "extra")
    j.step("click Save, then New item while the scene is written")
    j.click_unwaited(xsheet, "Save")
    j.click_unwaited(xsheet, "New item")
    during, first_wait = answered(j)
    j.check(during.find(PROGRESS) is not None,
            "the program answered only after the save: its windows "
            f"{[w.title for w in during.windows]}")
    worst = first_wait
    shown = during
    while shown.find(PROGRESS) is not None:
        shown, took = answered(j)
        worst = max(worst, took)
    # How long the steps hold the window shows in the log; the time is the machine's, so it is
    # not checked here (the pings answered while the progress window is open show the steps).
    print(f"the save's worst answer took {worst * 1000:.0f} ms", flush=True)
    after = list_rows(j.idle(), xsheet)
    j.check(after == items, f"the side list shows {after} after a click made during the save")
    j.check(not j.current(xsheet).title.startswith("[*]"),
            f'the saved scene\'s window is titled "{j.map.get(xsheet.id).title}"')
    saved = movie_files(j)
    written = saved[scene_file(saved)]
    j.check(len(written) > PICTURES * 30_000_000,
            f"the saved scene file holds {len(written)} bytes for {PICTURES} big pictures")
    j.screenshot(xsheet, "saved")

    # A change, then a save stopped part way: the first save's file stays. (The change adds an
    # item without showing it: rebuilding the scene list's picture of a frame that shows a big
    # picture is work of its own after the write.)
    j.click(xsheet, "New item")
    j.wait_for('the item "extra"', lambda m: "extra" in list_rows(m, xsheet), timeout=10)
    j.check(j.current(xsheet).title.startswith("[*]"), "the scene is not marked changed")
    j.step("click Save and Stop the save")
    j.click_unwaited(xsheet, "Save")
    during, _ = answered(j)
    progress = during.find(PROGRESS)
    j.check(progress is not None, "no progress window while the scene is written")
    j.click(progress, "Stop")
    j.wait_for("the progress window closed", lambda m: m.find(PROGRESS) is None, timeout=60)
    j.idle()
    j.check(movie_files(j) == saved, "the stopped save changed the movie's files: "
            f"{sorted(set(movie_files(j)) ^ set(saved))}")
    j.check(j.current(xsheet).title.startswith("[*]"),
            "the scene counts as saved after a stopped save")
    j.screenshot(xsheet, "stopped")

    # The level window's own save.
    j.click(xsheet, "Edit")
    level = j.window(re.compile("^(Record|Paint): "), timeout=60)
    j.idle()
    written_while_answering(j, level, "Save scene")
    j.check(not j.current(xsheet).title.startswith("[*]"),
            f'after the level window\'s save the x-sheet is titled "{j.map.get(xsheet.id).title}"')
    j.check(movie_files(j) != saved, "the level window's save wrote nothing")
