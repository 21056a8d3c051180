#!/usr/bin/env python3
"""A renamed reference picture: two line drawings that ImageMagick draws (a1 with a line near the
top, b1 with one lower down, on transparent paper) are loaded as items; in the Paint variant of
the level window a1 is on the canvas and "Over:" names b1, whose line then shows on the canvas.
b1 is renamed "c1" with the x-sheet's Rename: the "Over:" field reads "c1" (and draws another
name than before on the screen), and Return in the field keeps c1's line on the canvas, read
from screenshots.
Fault: the field kept the old name "b1", which named nothing once the field was handed in again:
the line went from the canvas."""
import os
import subprocess

from steps import MAIN_WINDOW, Journey, canvas_pixels, run

WIDTH, HEIGHT = 768, 576
LINES = {"a1": 100, "b1": 400}


def over_field(j, level):
    """The "Over:" check box and its name field (the widest gadget in the box's row)."""
    window = j.current(level)
    box = window.gadget("Over:", "check")
    field = max((g for g in window.gadgets if g.kind == "input" and abs(g.rect[1] - box.rect[1]) < 8),
                key=lambda g: g.rect[2] - g.rect[0])
    return box, field


def field_pixels(j, level, name, field):
    """The RGB bytes of the field as a screenshot of the level window shows it."""
    png = j.screenshot(level, name)
    x1, y1, x2, y2 = field.rect
    return subprocess.run(["convert", png, "-crop", f"{x2 - x1}x{y2 - y1}+{x1}+{y1}", "+repage",
                           "-depth", "8", "rgb:-"], capture_output=True, timeout=60).stdout


def dark_in_band(j, level, name, y):
    """The dark pixels of the canvas screenshot in the rows that show picture row y."""
    _, width, pixels, (_, top, _, bottom) = canvas_pixels(j, level, name)
    row = top + y * (bottom - top) // HEIGHT
    band = range(max(row - 4, 0), row + 5)
    return sum(1 for r in band for p in pixels[r * width:(r + 1) * width] if max(p) < 200)


with Journey("reference_rename") as j:
    main = j.first_start()
    drawings = os.path.join(j.folder, "drawings")
    os.makedirs(drawings)
    for name, y in LINES.items():
        run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:none", "-stroke", "black", "-strokewidth",
             "9", "-draw", f"line 100,{y} 600,{y}", os.path.join(drawings, f"{name}.png")])
    scenes = j.new_scene(main, "renamed")
    j.click(scenes, "Close")
    xsheet, level = j.paint_window(main, "renamed")
    for name in LINES:
        j.load_item(xsheet, os.path.join(drawings, f"{name}.png"))
    row = j.wait_for('the row "a1" in the item strip', lambda m: next(
        (r for g in m.get(level.id).gadgets for r in g.rows if r.text == "a1"), None), timeout=10)
    j.click(level, row)

    box, field = over_field(j, level)
    j.click(level, (box.rect[0] + 8, (box.rect[1] + box.rect[3]) // 2))  # a check box answers on its box
    j.replace_text(level, over_field(j, level)[1], "b1\n")
    j.check(dark_in_band(j, level, "over_b1", LINES["b1"]) > 50, "b1's line shows over a1")
    # The field drawn as it stands when another gadget has the input.
    j.click(level, next(r for g in j.current(level).gadgets for r in g.rows if r.text == "a1"))
    _, field = over_field(j, level)
    named_b1 = field_pixels(j, level, "field_b1", field)

    side = next(r for g in j.current(xsheet).gadgets for r in g.rows if r.text == "b1")
    j.click(xsheet, side)
    j.replace_text(xsheet, j.field_after(j.current(xsheet), "Item:"), "c1")
    j.click(xsheet, "Rename")
    j.wait_for('the row "c1" in the item strip', lambda m: any(
        r.text == "c1" for g in m.get(level.id).gadgets for r in g.rows), timeout=10)
    _, field = over_field(j, level)
    j.check(field.text == "c1", f'the "Over:" field reads {field.text!r} after the rename')
    j.check(field_pixels(j, level, "field_c1", field) != named_b1,
            'the "Over:" field still draws "b1" on the screen after the rename')

    row = next(r for g in j.current(level).gadgets for r in g.rows if r.text == "a1")
    j.click(level, row)
    j.click(level, over_field(j, level)[1])
    j.key(level, "Return")
    j.check(dark_in_band(j, level, "over_c1", LINES["b1"]) > 50,
            "c1's line still shows over a1 after Return in the field")
    j.quit(j.map.find(MAIN_WINDOW), answer="Don't save")
