#!/usr/bin/env python3
"""Many items deleted at once keep the program answering: 1000 small PNG files (one picture made
by ImageMagick, copied) are loaded together with the x-sheet's "Load item" (the first file's row
clicked, the selection stretched to the last with Shift+Down, "Load", "Create new" in the
question about the many files), then all 1000 items are selected in the side list the same way
and deleted with "Delete". The side list is read and drawn again once for the whole deletion,
not once for each item: the ping sent right after the click is answered within a bound far
above the time that takes (about 30 ms here) and far below the time the list drawn again for every
item took (about a second). Afterwards the side list is empty and the scene is marked changed."""
import os
import shutil

from steps import PROGRESS, Journey, list_rows, run

ITEMS = 1000
# The longest wait for the answer to the Delete click, in seconds.
BOUND = 0.4


def side_rows(ui_map, xsheet):
    return [r for g in ui_map.get(xsheet.id).gadgets if g.kind == "list" for r in g.rows]


with Journey("delete_many_items") as j:
    main = j.first_start()
    _, xsheet = j.new_scene_xsheet(main, "many")

    pictures = os.path.join(j.folder, "pictures")
    os.makedirs(pictures)
    first = os.path.join(pictures, "p000.png")
    run(["convert", "-size", "64x48", "plasma:", first])
    for i in range(1, ITEMS):
        shutil.copy(first, os.path.join(pictures, f"p{i:03d}.png"))

    j.click(xsheet, "Actions")
    j.click(xsheet, "Load item")
    selector = j.window("Item from file", timeout=10)
    j.replace_text(selector, j.field_after(selector, "Path:"), pictures + "\n")
    j.click(selector, next(r for g in j.map.get(selector.id).gadgets for r in g.rows
                           if r.text == "p000.png"))
    j.key(selector, "Down", "shift", times=ITEMS - 1)
    j.click(selector, "Load", "button")
    question = j.window("Attention!", timeout=10)
    j.check(f"You have selected {ITEMS} files" in question.message(),
            f'the question about the files reads "{question.message()}"')
    j.click(question, "Create new", "button")
    j.wait_for(f"the {ITEMS} items loaded", lambda m: m.find(PROGRESS) is None and not m.held,
               timeout=120)
    rows = side_rows(j.idle(), xsheet)
    j.check(rows and rows[0].text == "p000", f"the side list begins {[r.text for r in rows[:3]]}")

    j.click(xsheet, rows[0])
    j.key(xsheet, "Down", "shift", times=ITEMS - 1)
    j.screenshot(xsheet, "selected")

    j.step(f"click Delete on the {ITEMS} items and ping")
    j.click_unwaited(xsheet, "Delete", "button")
    shown, took = j.answered_ping()
    print(f"the Delete click was answered after {took * 1000:.0f} ms", flush=True)
    j.check(took < BOUND, f"the program answered the Delete of {ITEMS} items after "
                          f"{took * 1000:.0f} ms")
    j.idle()
    j.screenshot(xsheet, "deleted")
    left = list_rows(j.map, xsheet)
    j.check(left == [], f"after the Delete the side list shows {left[:5]}")
    j.check(j.current(xsheet).title.startswith("[*]"),
            f'after the Delete the x-sheet is titled "{j.map.get(xsheet.id).title}"')
    j.quit(main, answer="Don't save")
