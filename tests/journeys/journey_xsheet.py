#!/usr/bin/env python3
"""The x-sheet as an animator times with it: a scene's x-sheet opened from the main window, three
pictures (PNG files made by ImageMagick) loaded as items, "a1", "a2" and "a3" typed with Return
into consecutive cells, a block made by dragging and one by Shift+click, each copied and pasted
elsewhere (the whole block lands), a frame inserted and one deleted, every step undone back to
the empty sheet, a sound level added from a WAV made by sox (its waveform shows in its cells) and
the sound level renamed with Return. Screenshots after each step. What the cells hold is read from the
x-sheet printed to a file (ps2ascii); the cells' places and the waveform are measured on the
screenshots with ImageMagick."""
import os
import re

from steps import Journey, run
from xsheet_sheet import Sheet, filled


def copy_and_paste(j, sheet, name, target):
    """The block shown (screenshot name), copied with Ctrl+C, pasted with Ctrl+V at the target
    cell (screenshot name_pasted); answers the cells printed then."""
    j.screenshot(sheet.window, name)
    j.key(sheet.window, "c", "ctrl")
    j.click(sheet.window, target)
    j.key(sheet.window, "v", "ctrl")
    j.screenshot(sheet.window, f"{name}_pasted")
    return sheet.cells(f"{name.replace('_', ' ')} pasted")


with Journey("xsheet") as j:
    main = j.first_start()
    scenes = j.new_scene(main, "shot-1")
    j.click(scenes, "Edit scene")
    xsheet = j.window(re.compile(r'^Exposure sheet: "shot-1"'), timeout=10)
    j.screenshot(xsheet, "opened")

    # Three pictures loaded as items a1, a2, a3.
    pictures = os.path.join(j.folder, "pictures")
    os.makedirs(pictures)
    for name in ("a1", "a2", "a3"):
        run(["convert", "-size", "64x48", "xc:white", "-fill", "black", "-draw",
             f"text 20,30 '{name}'", os.path.join(pictures, f"{name}.png")])
    for name in ("a1", "a2", "a3"):
        j.load_item(xsheet, os.path.join(pictures, f"{name}.png"))
    items = [r.text for g in j.current(xsheet).gadgets for r in g.rows]
    j.check(items == ["a1", "a2", "a3"], f"the side list shows {items}")
    j.screenshot(xsheet, "items")

    sheet = Sheet(j, j.map.get(xsheet.id))
    sheet.measure()
    j.click(xsheet, sheet.cell(0, 1))
    for name in ("a1", "a2", "a3"):
        j.type_text(xsheet, name + "\n")
    j.key(xsheet, "Escape")
    j.screenshot(xsheet, "typed")
    typed = sheet.cells("typed")
    j.check(filled(typed["A"]) == ["a1", "a2", "a3"], f"A holds {typed['A']}")

    # A block made by dragging over A1 to A3, copied and pasted at B2.
    j.press(xsheet, sheet.cell(0, 1))
    j.drag_to(xsheet, sheet.cell(0, 2))
    j.release(xsheet, sheet.cell(0, 3))
    pasted = copy_and_paste(j, sheet, "dragged_block", sheet.cell(1, 2))
    j.check(filled(pasted["B"]) == ["", "a1", "a2", "a3"], f"B holds {pasted['B']}")
    j.check(filled(pasted["A"]) == ["a1", "a2", "a3"], f"A holds {pasted['A']}")

    # A block made with Shift+click from the cursor on A2 to A3, copied and pasted at C1.
    j.click(xsheet, sheet.cell(0, 2))
    j.click(xsheet, sheet.cell(0, 3), held=("shift",))
    pasted = copy_and_paste(j, sheet, "shift_block", sheet.cell(2, 1))
    j.check(filled(pasted["C"]) == ["a2", "a3"], f"C holds {pasted['C']}")

    # A frame inserted into A2's run with "+", and deleted again with "Delete" on it (A3), which
    # deletes the cursor frame.
    j.click(xsheet, "Items")
    j.click(xsheet, sheet.cell(0, 2))
    j.click(xsheet, "+")
    j.screenshot(xsheet, "frame_inserted")
    inserted = sheet.cells("a frame inserted")
    j.check(filled(inserted["A"]) == ["a1", "a2", "", "a3"], f"A holds {inserted['A']}")
    j.click(xsheet, sheet.cell(0, 3))
    j.click(xsheet, "Delete")
    j.screenshot(xsheet, "frame_deleted")
    deleted = sheet.cells("a frame deleted")
    j.check(filled(deleted["A"]) == ["a1", "a2", "a3"], f"A holds {deleted['A']}")

    # Every step undone: the sheet is empty again.
    for _ in range(7):
        j.click(xsheet, "Undo")
    j.screenshot(xsheet, "undone")
    undone = sheet.cells("every step undone")
    left = {name: filled(texts) for name, texts in undone.items() if filled(texts)}
    j.check(not left, f"after the undos the cells still hold {left}")

    # A sound level: a WAV made by sox loaded as the item "tone", exposed over B1 to B3.
    wav = os.path.join(j.folder, "tone.wav")
    run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "2", "sine", "440",
         "vol", "0.8"])
    j.load_item(xsheet, wav)
    items = [r.text for g in j.current(xsheet).gadgets for r in g.rows]
    j.check("tone" in items, f"the side list shows {items}")
    j.click(xsheet, sheet.cell(1, 1))
    for _ in range(3):
        j.type_text(xsheet, "tone\n")
    j.key(xsheet, "Escape")
    shot = j.screenshot(xsheet, "sound_level")
    x, y = sheet.cell(1, 2)
    half = sheet.pitch // 3
    background = run(["convert", shot, "-format", f"%[hex:p{{{x},{y + 5 * sheet.row_height}}}]",
                      "info:"]).strip()
    wave = run(["convert", shot, "-crop", f"{2 * half}x{2 * sheet.row_height}+{x - half}+"
                f"{y - sheet.row_height // 2}", "+repage", "-fill", "black", "-opaque",
                f"#{background}", "-fill", "white", "+opaque", "black", "-format",
                "%[fx:mean*w*h]", "info:"]).strip()
    j.check(float(wave) > half, f"the sound cells B2 and B3 show {wave} pixels of a waveform")
    sound = sheet.cells("the sound level")
    j.check(filled(sound["B"]) == ["tone"], f"B holds {sound['B']}")

    # The sound level renamed in its head, confirmed with Return (the print shows the levels
    # that hold something, each with its name).
    j.click(xsheet, sheet.head(1))
    j.type_text(xsheet, "walk\n")
    j.screenshot(xsheet, "renamed")
    renamed = sheet.cells("the level renamed")
    j.check(list(renamed) == ["B", "walk"], f"the printed heads read {list(renamed)}")
    j.quit(main, answer="Don't save")
