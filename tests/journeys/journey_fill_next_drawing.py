#!/usr/bin/env python3
"""Paint one drawing after another: two line drawings that ImageMagick draws (black circles on
white paper, the second circle overlapping where the first one lay) are loaded as the items "c1"
and "c2"; in the Paint variant of the level window the fill tool fills the inside of the first
circle blue, the second drawing is chosen in the item strip and the fill tool fills the inside of
its circle red. The x-sheet's "Save" stores both: the scene file, read by this journey's own
decoder of the stored picture format (picture_data.py), holds the second circle red all across,
and the first blue.
Fault: the fill on the second drawing reused the region found on the first: the part of the
second circle that lay inside the first one stayed white, as if the first drawing's line still
bounded the fill."""
import os
import subprocess

from picture_data import data_root_pictures
from steps import MAIN_WINDOW, Journey, run

WIDTH, HEIGHT = 768, 576
RADIUS = 80
CENTRES = {"c1": (300, 288), "c2": (420, 288)}
COLOURS = {"c1": (0, 0, 255), "c2": (255, 0, 0)}


def paper_box(j, window, name):
    """The canvas view of a screenshot of the level window (the largest plain gadget): the box,
    in window coordinates, that the picture's white paper takes in it."""
    png = j.screenshot(window, name)
    view = max((g for g in j.map.get(window.id).gadgets if g.kind == "gadget"),
               key=lambda g: (g.rect[2] - g.rect[0]) * (g.rect[3] - g.rect[1]))
    x1, y1, x2, y2 = view.rect
    geometry = run(["convert", png, "-crop", f"{x2 - x1}x{y2 - y1}+{x1}+{y1}", "+repage",
                    "-fill", "black", "+opaque", "white", "-format", "%@", "info:"]).strip()
    w, h, x, y = (int(v) for v in geometry.replace("+", "x").split("x"))
    j.check(w > 100 and h > 75, f"the canvas in {png} shows the paper as {geometry}")
    return x1 + x, y1 + y, w, h


def point(box, x, y):
    """The window point of picture pixel (x, y) on the canvas box."""
    bx, by, bw, bh = box
    return bx + x * bw // WIDTH, by + y * bh // HEIGHT


with Journey("fill_next_drawing") as j:
    main = j.first_start()
    drawings = os.path.join(j.folder, "drawings")
    os.makedirs(drawings)
    for name, (cx, cy) in CENTRES.items():
        run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:white", "-stroke", "black",
             "-strokewidth", "5", "-fill", "none", "-draw",
             f"circle {cx},{cy} {cx},{cy - RADIUS}", os.path.join(drawings, f"{name}.png")])
    scenes = j.new_scene(main, "ink-2")
    j.click(scenes, "Close")
    xsheet, level = j.paint_window(main, "ink-2")
    for name in CENTRES:
        j.load_item(xsheet, os.path.join(drawings, f"{name}.png"))

    j.click(level, "F")
    for name, (cx, cy) in CENTRES.items():
        strip_row = j.wait_for(f'the row "{name}" in the item strip', lambda m: next(
            (r for g in m.get(level.id).gadgets for r in g.rows if r.text == name), None),
            timeout=10)
        j.click(level, strip_row)
        j.wait_for(f'"{name}" as the strip\'s current row', lambda m: any(
            r.text == name and "current" in r.flags for g in m.get(level.id).gadgets
            for r in g.rows), timeout=10)
        for label, value in zip(("Red:", "Green:", "Blue:"), COLOURS[name]):
            field = j.field_after(j.current(level), label)
            if field.text != str(value):
                j.replace_text(level, field, f"{value}\n")
        box = paper_box(j, level, f"{name}_shown")
        # The fill starts right of the middle, where the two circles do not overlap.
        j.click(level, point(box, cx + RADIUS // 2, cy))
        j.screenshot(level, f"{name}_filled")

    j.click(xsheet, "Save")
    j.quit(j.map.find(MAIN_WINDOW))
    for name, (cx, cy) in CENTRES.items():
        stored, files = data_root_pictures(j.folder, name)
        j.check(len(stored) == 1, f"the scene files {files} hold {len(stored)} pictures {name}")
        r, g, b = COLOURS[name]
        wanted = 0xFF000000 | r << 16 | g << 8 | b
        inside = {x: stored[0].at(x, cy) for x in range(cx - RADIUS + 10, cx + RADIUS - 9, 10)}
        wrong = {x: f"{word:#010x}" for x, word in inside.items() if word != wanted}
        j.check(not wrong, f"the stored {name} is not {wanted:#010x} inside its circle at "
                           f"x = {wrong} (row {cy})")
        j.check(stored[0].at(10, 10) == 0xFFFFFFFF,
                f"the stored {name}'s paper is {stored[0].at(10, 10):#010x}")
