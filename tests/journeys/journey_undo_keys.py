#!/usr/bin/env python3
"""The x-sheet's keys after a click on one of its buttons: three pictures (PNG files made by
ImageMagick) loaded as items and exposed on three frames, a frame inserted with the "+" button
twice, Ctrl+Z pressed right after the second click: that insertion is undone as when the table
had been clicked first. What the cells hold is read from the x-sheet printed to a file
(ps2ascii)."""
import os
import re
import subprocess

from steps import Journey


def column_a(j, name):
    """The texts of frames 1 to 4 of level A, from a print of the x-sheet."""
    job = os.path.join(j.folder, f"{name}.ps")
    j.choose(xsheet, "Print", "50 rows/page")
    j.print_to_file(job)
    _, text = j.check_postscript(job, "Tamlo exposure sheet")
    cells = {}
    for line in text.replace("\r", "").splitlines():
        m = re.match(r"\s*([1-4])\s(.*?)\s*\1?\s*$", line)
        if m and m.group(1) not in cells:
            cells[m.group(1)] = m.group(2).strip()
    return [cells.get(str(f), "") for f in range(1, 5)]


with Journey("undo_keys") as j:
    main = j.first_start()
    _, xsheet = j.new_scene_xsheet(main, "shot-1")
    for name in ("a1", "a2", "a3"):
        picture = os.path.join(j.folder, f"{name}.png")
        subprocess.run(["convert", "-size", "64x48", "xc:white", "-fill", "black", "-draw",
                        f"text 20,30 '{name}'", picture], check=True)
        j.load_item(xsheet, picture)
    table = next(g for g in j.map.get(xsheet.id).gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    for name in ("a1", "a2", "a3"):
        j.type_text(xsheet, name + "\n")
    j.key(xsheet, "Escape")
    before = column_a(j, "exposed")
    j.check(before == ["a1", "a2", "a3", ""], f"A holds {before}")

    # On A1: "+" inserts a frame after it.
    j.click(xsheet, "Items")
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    j.click(xsheet, "+", "button")
    inserted = column_a(j, "inserted")
    j.check(inserted != before, f"the + button inserted no frame: A holds {inserted}")

    j.click(xsheet, "+", "button")
    j.key(xsheet, "z", "ctrl")
    undone = column_a(j, "undone")
    j.check(undone == inserted, f"Ctrl+Z after a click on + left A as {undone}, not {inserted}")
    j.quit(main, answer="Don't save")
