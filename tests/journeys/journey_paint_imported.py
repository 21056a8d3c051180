#!/usr/bin/env python3
"""Paint on an imported line drawing: the Paint variant of a new scene's level window is open
while the x-sheet's "Load item" brings in the scene's first picture, a black circle on white paper
that ImageMagick draws; the canvas shows the circle at once, as the item strip shows the picture
as its current row, without a click on the strip. The fill tool fills the circle's inside red and
leaves the paper outside white; the x-sheet's "Save" stores the painted picture: the scene file,
read by this journey's own decoder of the stored picture format (picture_data.py), holds red
inside the circle, the black line and the white paper.
Fault: the window took no notice of the first picture that came into the empty level: the canvas
stayed blank, and strokes and fills did nothing, until the picture was clicked in the strip."""
import os

from picture_data import data_root_pictures
from steps import MAIN_WINDOW, Journey, canvas_pixels, run

WIDTH, HEIGHT = 768, 576
CENTRE, RADIUS = (384, 288), 168
RED = 0xFFFF0000


with Journey("paint_imported") as j:
    main = j.first_start()
    drawing = os.path.join(j.folder, "drawings", "circle.png")
    os.makedirs(os.path.dirname(drawing))
    run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:white", "-stroke", "black", "-strokewidth",
         "5", "-fill", "none", "-draw",
         f"circle {CENTRE[0]},{CENTRE[1]} {CENTRE[0]},{CENTRE[1] - RADIUS}", drawing])
    scenes = j.new_scene(main, "ink-1")
    j.click(scenes, "Close")
    xsheet, level = j.paint_window(main, "ink-1")

    j.load_item(xsheet, drawing)
    j.wait_for('the picture "circle" as the strip\'s current row', lambda m: any(
        r.text == "circle" and "current" in r.flags for g in m.get(level.id).gadgets
        for r in g.rows), timeout=10)
    j.idle()
    origin, width, pixels, box = canvas_pixels(j, level, "loaded")
    dark = sum(1 for p in pixels if max(p) < 80)
    j.check(dark > 100, f"the canvas shows {dark} dark pixels of the loaded circle")

    # Red into the colour editor, the fill tool, a click inside the circle.
    for label, value in zip(("Red:", "Green:", "Blue:"), (255, 0, 0)):
        field = j.field_after(j.current(level), label)
        if field.text != str(value):
            j.replace_text(level, field, f"{value}\n")
    j.click(level, "F")
    bx1, by1, bx2, by2 = box
    inside = (origin[0] + (bx1 + bx2) // 2, origin[1] + (by1 + by2) // 2)
    j.click(level, inside)
    j.idle()
    origin, width, pixels, _ = canvas_pixels(j, level, "filled")
    at = lambda x, y: pixels[(y - origin[1]) * width + (x - origin[0])]
    # Beside the click, clear of the cross the pointer draws there.
    near = (inside[0] + 15, inside[1] + 15)
    j.check(at(*near) == (255, 0, 0), f"the circle's inside shows {at(*near)} after the fill")
    corner = (origin[0] + bx1 + 3, origin[1] + by1 + 3)
    j.check(at(*corner) == (255, 255, 255), f"the paper outside shows {at(*corner)}")

    j.click(xsheet, "Save")
    j.quit(j.map.find(MAIN_WINDOW))
    stored, files = data_root_pictures(j.folder, "circle")
    j.check(len(stored) == 1, f"the scene files {files} hold {len(stored)} pictures circle")
    picture = stored[0]
    words = {"inside": picture.at(*CENTRE), "line": picture.at(CENTRE[0] + RADIUS, CENTRE[1]),
             "paper": picture.at(10, 10)}
    j.check(words["inside"] == RED, f"the stored circle holds {words['inside']:#010x} inside")
    j.check(words["line"] >> 24 == 0xFF and max((words["line"] >> s) & 0xFF for s in (0, 8, 16))
            < 80, f"the stored line is {words['line']:#010x}")
    j.check(words["paper"] == 0xFFFFFFFF, f"the stored paper is {words['paper']:#010x}")
