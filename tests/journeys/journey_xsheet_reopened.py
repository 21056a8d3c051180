#!/usr/bin/env python3
"""A scene timed in three levels, saved, and read back by the program started again: drawings
made by ImageMagick (PNG for A, Targa for B) loaded as items, A typed with a Step of 2 (each
drawing held two frames), B with holds typed one by one and a blank, a block of A copied into C
below an empty start, the scene saved with "Save" and the program quit. Started again on the same
data, the scene's x-sheet shows every cell in its frame, as the print of the x-sheet (ps2ascii)
read before the save."""
import os

from steps import Journey, run
from xsheet_sheet import Sheet, filled

with Journey("xsheet_reopened") as j:
    main = j.first_start()
    scenes = j.new_scene(main, "timing")
    xsheet = j.edit_scene(scenes, "timing")

    drawings = os.path.join(j.folder, "drawings")
    os.makedirs(drawings)
    files = [f"{name}.{kind}" for name, kind in (("a1", "png"), ("a2", "png"), ("b1", "tga"), ("b2", "tga"))]
    for file in files:
        run(["convert", "-size", "64x48", "xc:white", "-fill", "black", "-draw",
             f"text 20,30 '{file[:2]}'", os.path.join(drawings, file)])
    for file in files:
        j.load_item(xsheet, os.path.join(drawings, file))

    sheet = Sheet(j, j.map.get(xsheet.id))
    sheet.measure()
    # A: a1 and a2 held two frames each, typed with a Step of 2.
    j.replace_text(xsheet, j.field_after(xsheet, "Step:"), "2\n")
    j.click(xsheet, sheet.cell(0, 1))
    for name in ("a1", "a2"):
        j.type_text(xsheet, name + "\n")
    j.key(xsheet, "Escape")
    j.replace_text(xsheet, j.field_after(xsheet, "Step:"), "1\n")
    # B: b1 held three frames, a blank frame ("Blank" on the Items page), then b2.
    j.click(xsheet, sheet.cell(1, 1))
    for _ in range(3):
        j.type_text(xsheet, "b1\n")
    j.key(xsheet, "Escape")
    j.click(xsheet, "Items")
    j.click(xsheet, "Blank")
    j.type_text(xsheet, "b2\n")
    j.key(xsheet, "Escape")
    # C: A's first three frames copied in from C3 (Escape would take the paste back).
    j.click(xsheet, sheet.cell(0, 1))
    j.click(xsheet, sheet.cell(0, 3), held=("shift",))
    j.key(xsheet, "c", "ctrl")
    j.click(xsheet, sheet.cell(2, 3))
    j.key(xsheet, "v", "ctrl")
    j.screenshot(xsheet, "timed")
    timed = sheet.cells("timed")
    # The print shows a drawing at the frame where its run starts.
    wanted = {"A": ["a1", "", "a2"], "B": ["b1", "", "", "", "b2"], "C": ["", "", "a1", "", "a2"]}
    for level, cells in wanted.items():
        j.check(filled(timed[level]) == cells, f"{level} holds {timed[level]}")

    j.click(xsheet, "Save")
    j.saved(xsheet)
    j.quit(main)

    main = j.restart()
    scenes = j.scene_list(main)
    xsheet = j.edit_scene(scenes, "timing")
    j.screenshot(xsheet, "reopened")
    sheet = Sheet(j, j.map.get(xsheet.id))
    sheet.measure()
    reopened = sheet.cells("reopened")
    j.check(reopened == timed, f"the x-sheet read back holds {reopened}, saved as {timed}")
    j.quit(main)
