#!/usr/bin/env python3
"""A scene file named on the command line, edited and saved from its x-sheet window: a scene is
saved to "comp scene.tks" with the scene list's "Save to file", the program starts again with
that file as its argument (the x-sheet opens unmarked, as the file holds it), a name is typed
into cell B1, and the x-sheet's Save asks where with the file it came from preset: the file is
written again (beside it and renamed, no leftover) and the window loses its unsaved mark; Save as
opens the file selector too; the quit asks nothing. Started again with the file, the x-sheet (a
print read with ps2ascii) holds the name in B1. A new scene made with -k 2 at a path where no
file is saves the same way into a file that the program reads back."""
import os
import re

from steps import Journey, run

SELECTOR = "Save scene to file"


def cell_b1(j, xsheet, item):
    """Makes the item and types it into B1; the window then carries the unsaved mark."""
    j.expose(xsheet, item, 1, column=1)
    j.wait_for("the unsaved mark", lambda m: m.get(xsheet.id).title.startswith("[*] "),
               timeout=10)


def save_into(j, xsheet, folder, name):
    """The x-sheet's Save: the selector must offer the scene's own file; it is confirmed."""
    j.click(xsheet, "Save", "button")
    selector = j.window(SELECTOR, timeout=10)
    j.screenshot(selector, f"save_{name.split('.')[0].replace(' ', '_')}")
    fields = [g.text for g in j.map.get(selector.id).gadgets if g.kind == "input"]
    j.check(name in fields and folder in fields,
            f'the selector offers {fields}, not "{name}" in {folder}')
    j.click(selector, "Save", "button")
    j.gone(selector)
    j.saved(xsheet)


def frame_one(j, xsheet, job):
    """The printed line of frame 1 of the x-sheet (ps2ascii)."""
    j.choose(xsheet, "Print", "50 rows/page")
    j.print_to_file(job, rows=50)
    lines = run(["ps2ascii", job]).splitlines()
    head = next(i for i, line in enumerate(lines) if "Movie:" in line)
    return next((line for line in lines[head + 1:] if re.match(r"^\s*1\s", line)), "")


with Journey("scene_file_argument") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "comp")
    j.expose(xsheet, "a001", 1)
    j.click(xsheet, "Save", "button")
    j.saved(xsheet)
    j.close(xsheet)
    j.click(scenes, next(r for g in j.idle().get(scenes.id).gadgets for r in g.rows
                         if r.text == "comp"))
    j.save_scene_to_file(scenes, j.folder, "comp scene.tks", "Tamlo (TKS)")
    path = os.path.join(j.folder, "comp scene.tks")
    j.wait_until("the scene file written", lambda: os.path.exists(path))
    j.quit(main)
    written = open(path, "rb").read()

    j.start(path, fresh=False)
    titled = re.compile(r"comp scene\.tks \(X-sheet\)")
    xsheet = j.window(titled)
    j.screenshot(xsheet, "opened")
    j.check(not xsheet.title.startswith("[*]"),
            f'the scene just read is marked unsaved: "{xsheet.title}"')
    cell_b1(j, xsheet, "b001")
    save_into(j, xsheet, j.folder, "comp scene.tks")
    saved = open(path, "rb").read()
    j.check(saved != written and b"b001" in saved, "the save left the scene file as it was")
    leftovers = [n for n in os.listdir(j.folder) if ".tmp" in n]
    j.check(not leftovers, f"the save left {leftovers}")
    j.click(xsheet, "Save as", "button")
    selector = j.window(SELECTOR, timeout=10)
    j.click(selector, "Cancel", "button")
    j.gone(selector)
    main = j.main_window_with_movie("Unnamed")
    j.quit(main)

    j.start(path, fresh=False)
    xsheet = j.window(titled)
    line = frame_one(j, xsheet, os.path.join(j.folder, "read_back.ps"))
    j.step(f"frame 1 reads {line!r}")
    j.check("a001" in line and "b001" in line, f"frame 1 of the file read back: {line!r}")
    j.quit(j.main_window_with_movie("Unnamed"))

    fresh = os.path.join(j.folder, "f1plain.tks")
    j.start("-k", "2", fresh, fresh=False)
    xsheet = j.window(re.compile(r"f1plain\.tks \(X-sheet\)"))
    cell_b1(j, xsheet, "c001")
    save_into(j, xsheet, j.folder, "f1plain.tks")
    j.check(open(fresh, "rb").read().startswith(b"ZEMB"), "the new scene's file is no scene file")
    j.quit(j.main_window_with_movie("Unnamed"))
    j.start(fresh, fresh=False)
    xsheet = j.window(re.compile(r"f1plain\.tks \(X-sheet\)"))
    line = frame_one(j, xsheet, os.path.join(j.folder, "new_read_back.ps"))
    j.check("c001" in line, f"frame 1 of the new scene read back: {line!r}")
    j.quit(j.main_window_with_movie("Unnamed"))
