#!/usr/bin/env python3
"""Pen transition on a sequence: three white pictures loaded as items "w1" to "w3", chosen
together in the Paint item strip (a click on the first, Shift+click on the last); on the
outline tool's page "Whole" offers "Pen transition", whose dialog starts with both ends of
every pair equal and "Draw" greyed. The last red dragged to 255 and the pen size dragged from
thin to thick, "Draw" outlines each picture with its own share of the change: w1 with the
first values (black, thin), w2 half way (red 128), w3 with the last values (red 255, thick).
The x-sheet's "Save" stores them; this journey's reader of the stored pictures finds each
border in its colour and the borders growing thicker from w1 to w3.
Fault: every picture of the sequence was drawn with the first values, black and thin: the
batch's length was read from the list of pictures still to come, which the first picture's
change had cut short, so every later picture counted as the first."""
import os
import re
import subprocess

from picture_data import data_root_pictures
from steps import MAIN_WINDOW, Journey, item_strip, pointer_dragged

NAMES = ("w1", "w2", "w3")
WIDTH, HEIGHT = 320, 240
REDS = {"w1": 0, "w2": 128, "w3": 255}


def sliders(j, dialog):
    """The dialog's twelve sliders by rows (alpha, red, green, blue, pen size, pressure), each
    row's first then last."""
    return sorted((g for g in j.current(dialog).gadgets if g.kind == "scroller"),
                  key=lambda g: (g.rect[1], g.rect[0]))


def slid(j, dialog, index, share):
    """Drags the slider's knob from its left end to the share of its length."""
    x1, y1, x2, y2 = sliders(j, dialog)[index].rect
    y = (y1 + y2) // 2
    pointer_dragged(j, dialog, (x1 + 8, y), (round(x1 + 8 + share * (x2 - x1)), y))


def border(picture):
    """The colour of the picture's left edge in its middle row and how far in from that edge
    the outline reaches along the row."""
    y = picture.height // 2
    reach = next((x for x in range(picture.width) if picture.at(x, y) == 0xFFFFFFFF),
                 picture.width)
    return picture.at(0, y), reach


with Journey("pen_transition") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    for name in NAMES:
        path = os.path.join(j.folder, f"{name}.png")
        subprocess.run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:white", path], check=True,
                       timeout=60)
        j.load_item(xsheet, path)
    j.key(xsheet, "Escape")
    j.click(xsheet, "Save")
    j.saved(xsheet)
    xsheet, level = j.paint_window(main, "shot-1")
    rows = item_strip(j.map, level).rows
    j.check([r.text for r in rows] == list(NAMES), f"the item strip lists {rows}")
    j.click(level, rows[0])
    j.click(level, rows[2], held=("shift",))
    j.click(level, "O", "button")
    j.choose(level, "Whole", "Pen transition")
    dialog = j.window("Pen transition on sequence", timeout=10)
    j.check("disabled" in j.current(dialog).gadget("Draw", "button").flags,
            '"Draw" is offered before anything changes along the sequence')

    slid(j, dialog, 3, 1.2)
    slid(j, dialog, 8, 0.1)
    slid(j, dialog, 9, 0.3)
    j.wait_for('"Draw" offered', lambda m: "disabled" not in m.get(dialog.id).gadget(
        "Draw", "button").flags, timeout=10)
    labels = [g.text for g in j.current(dialog).gadgets if g.kind == "label"]
    j.check("Last: 255" in labels, f"the last red does not read 255 in {labels}")
    j.screenshot(dialog, "set")
    j.click(dialog, "Draw", "button")
    j.gone(dialog)
    j.wait_for("the sequence drawn", lambda m: m.find(re.compile(r"^Processing")) is None,
               timeout=60)
    j.idle()
    for row in item_strip(j.map, level).rows:
        j.click(level, row)
        j.screenshot(level, row.text)

    j.click(xsheet, "Save")
    j.saved(xsheet)
    j.quit(j.map.find(MAIN_WINDOW))
    reaches = []
    for name in NAMES:
        stored, files = data_root_pictures(j.folder, name)
        j.check(len(stored) == 1, f"the scene files {files} hold {len(stored)} pictures {name}")
        colour, reach = border(stored[0])
        wanted = 0xFF000000 | REDS[name] << 16
        j.check(colour == wanted, f"the stored {name}'s outline is {colour:#010x}, not "
                                  f"{wanted:#010x}")
        reaches.append(reach)
    j.check(0 < reaches[0] < reaches[1] < reaches[2] < WIDTH // 2,
            f"the outlines of {NAMES} reach {reaches} pixels in from the edge, not thin to thick")
