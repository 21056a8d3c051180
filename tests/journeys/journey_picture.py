#!/usr/bin/env python3
"""Picture: a scene's x-sheet, "Edit", the level window's "Paint"; "Create..." opens the Create new
picture dialog whole with the movie's size; "Create" puts the new picture on the canvas. With the
draw tool a red stroke with the square pen, a blue closed outline with the round pen and a blue
airbrush stroke, the colours typed into the colour editor; the fill tool fills the outline's
inside green; the picker on the red stroke makes the pen red and the colour editor shows 255, 0,
0. Undo takes the fill back and Ctrl+Y brings it again; onion skin on leaves the picture as it
was. The x-sheet's "Print item" to a file: Ghostscript's rendering of the page shows the
picture's red, blue and green strokes and fill; to a file in a missing folder, a message names
it. The x-sheet's "Save"; the program quit and started again on the same data root; the scene
opened again and the picture edited: the canvas shows the pixels of the picture as the scene file
holds it, read from the file by this journey's own decoder of the stored picture format
(picture_data.py), not by the program."""
import os
import subprocess

from picture_data import data_root_pictures
from steps import MAIN_WINDOW, Journey

COLOURS = {"white": (255, 255, 255), "red": (255, 0, 0), "blue": (0, 0, 255),
           "green": (0, 255, 0)}
# Where the strokes go, as fractions of the picture: the red zigzag at the upper left, the blue
# outline (closed) at the lower right, the fill inside it.
RED_STROKE = [(0.12 + 0.03 * k, 0.2 + (0.06 if k % 2 else 0)) for k in range(11)]
OUTLINE = [(0.55, 0.5), (0.85, 0.5), (0.85, 0.85), (0.55, 0.85), (0.55, 0.5), (0.6, 0.5)]
INSIDE = (0.7, 0.675)
SOFT_STROKE = [(0.1 + 0.025 * k, 0.8 - 0.02 * k) for k in range(9)]


def colour_class(rgb):
    """The name of the colour the pixel shows, or "other" (edges, the view's background)."""
    best, distance = "other", 40 ** 2
    for name, colour in COLOURS.items():
        d = sum((a - b) ** 2 for a, b in zip(rgb, colour))
        if d < distance:
            best, distance = name, d
    return best


def word_class(word):
    """The colour class of a stored pixel word; the transparent pixel shows the white paper."""
    if word == 0x0000FFFF:
        return "white"
    if word < 0x01000000:
        return "other"
    return colour_class(((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF))


class Canvas:
    """The canvas view of a screenshot of the level window: its pixels, and the box the picture
    takes in it (the white paper's extent), which maps picture fractions to window points."""

    def __init__(self, j, png, window):
        view = max((g for g in j.map.get(window.id).gadgets if g.kind == "gadget"),
                   key=lambda g: (g.rect[2] - g.rect[0]) * (g.rect[3] - g.rect[1]))
        x1, y1, x2, y2 = view.rect
        self.left, self.top, self.width = x1, y1, x2 - x1
        result = subprocess.run(["convert", png, "-crop", f"{x2 - x1}x{y2 - y1}+{x1}+{y1}",
                                 "+repage", "-depth", "8", "rgb:-"], capture_output=True,
                                timeout=60)
        j.check(result.returncode == 0, f"convert failed: {result.stderr[:200]!r}")
        self.rgb = result.stdout
        whites = [i // 3 for i in range(0, len(self.rgb), 3)
                  if self.rgb[i] == self.rgb[i + 1] == self.rgb[i + 2] == 255]
        j.check(whites, f"the canvas in {png} shows no white paper")
        xs = [i % self.width for i in whites]
        ys = [i // self.width for i in whites]
        self.box = (x1 + min(xs), y1 + min(ys), x1 + max(xs) + 1, y1 + max(ys) + 1)

    def point(self, fraction):
        """The window point of a picture fraction."""
        bx1, by1, bx2, by2 = self.box
        return round(bx1 + fraction[0] * (bx2 - bx1)), round(by1 + fraction[1] * (by2 - by1))

    def colour(self, point):
        x, y = point[0] - self.left, point[1] - self.top
        i = 3 * (y * self.width + x)
        return colour_class(tuple(self.rgb[i:i + 3]))

    def count(self, name):
        return sum(1 for i in range(0, len(self.rgb), 3)
                   if colour_class(tuple(self.rgb[i:i + 3])) == name)


def stroke(j, window, points):
    """A drag of the pointer through the window points with the first button held."""
    j.press(window, points[0])
    for a, b in zip(points, points[1:]):
        for step in range(1, 5):
            j.x.pointer_to(*j.x.to_root(window.id, round(a[0] + (b[0] - a[0]) * step / 4),
                                        round(a[1] + (b[1] - a[1]) * step / 4)))
            j.idle()
    j.release(window)


def colour_typed(j, level, rgb):
    for label, value in zip(("Red:", "Green:", "Blue:"), rgb):
        field = j.field_after(j.current(level), label)
        if field.text != str(value):
            j.replace_text(level, field, f"{value}\n")
    j.wait_for(f"the colour {rgb} in the editor", lambda m: editor_colour(j, m.get(level.id))
               == rgb, timeout=10)


def editor_colour(j, shown):
    return tuple(int(j.field_after(shown, label).text or -1)
                 for label in ("Red:", "Green:", "Blue:"))


def printed_colours(j, job):
    """The pixels of each colour class on the page that Ghostscript renders of the print job."""
    page = os.path.join(j.folder, "printed.ppm")
    result = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw",
                             "-r40", "-o", page, job], capture_output=True, text=True, timeout=120)
    j.check(result.returncode == 0, f"Ghostscript fails on {job}: {result.stderr[:300]}")
    rgb = subprocess.run(["convert", page, "-depth", "8", "rgb:-"], capture_output=True,
                         timeout=60).stdout
    counts = {}
    for i in range(0, len(rgb) - 2, 3):
        name = colour_class(tuple(rgb[i:i + 3]))
        counts[name] = counts.get(name, 0) + 1
    return counts


def matching(j, canvas, picture):
    """The share of sample points where the canvas shows the stored picture's colour, and the
    colours sampled. Points next to a change of colour in the picture are left out: the canvas
    shows the picture reduced, and a sample there may fall on either side."""
    bx1, by1, bx2, by2 = canvas.box
    scale = (bx2 - bx1) / picture.width
    reach = int(2 / scale) + 2
    same = total = 0
    seen = {}
    for py in range(reach, picture.height - reach, 5):
        for px in range(reach, picture.width - reach, 5):
            stored = word_class(picture.at(px, py))
            if any(word_class(picture.at(px + dx, py + dy)) != stored
                   for dx in (-reach, 0, reach) for dy in (-reach, 0, reach)):
                continue
            shown = canvas.colour((int(bx1 + (px + 0.5) * scale), int(by1 + (py + 0.5) * scale)))
            total += 1
            same += shown == stored
            seen[stored] = seen.get(stored, 0) + 1
    j.check(total > 1000, f"only {total} sample points of the picture lie away from its edges")
    return same / total, seen


with Journey("picture") as j:
    main = j.first_start()
    scenes = j.new_scene(main, "shot-1")
    j.click(scenes, "Close")
    xsheet, level = j.paint_window(main, "shot-1")

    j.click(level, "Create...")
    dialog = j.window("Create new picture", timeout=10)
    shown = j.map.get(dialog.id)
    for gadget in shown.gadgets:
        x1, y1, x2, y2 = gadget.rect
        j.check(0 <= x1 < x2 <= shown.width and 0 <= y1 < y2 <= shown.height and y2 - y1 >= 12,
                f"{gadget!r} is not whole in the {shown.width}x{shown.height} dialog")
    j.check(j.field_after(shown, "Width:").text == "768" and
            j.field_after(shown, "Height:").text == "576",
            "the dialog does not offer the movie's size 768x576")
    shot = j.screenshot(dialog, "create_dialog")
    for gadget in shown.gadgets:
        if gadget.kind in ("label", "button") and gadget.text and "disabled" not in gadget.flags:
            j.check_drawn(shot, dialog, gadget)
    j.click(dialog, "Create", "button")
    j.wait_for('the new picture "a1" in the item strip',
               lambda m: any(r.text == "a1" for g in m.get(level.id).gadgets for r in g.rows),
               timeout=10)
    j.click(dialog, "Close", "button")
    j.gone(dialog)

    # The draw tool with a wider pen: its size slider's knob dragged a third of the way.
    j.click(level, "D")
    canvas = Canvas(j, j.screenshot(level, "blank"), level)
    size = next(g for g in j.current(level).gadgets if g.kind == "scroller"
                and g.rect[1] <= j.current(level).gadget("Pen size:").centre()[1] <= g.rect[3])
    knob_y = (size.rect[1] + size.rect[3]) // 2
    j.press(level, (size.rect[0] + 4, knob_y))
    j.drag_to(level, (size.rect[0] + (size.rect[2] - size.rect[0]) // 3, knob_y))
    j.release(level)

    # A red stroke with the square pen, a blue outline with the round one.
    colour_typed(j, level, (255, 0, 0))
    stroke(j, level, [canvas.point(p) for p in RED_STROKE])
    j.choose(level, j.field_after(j.current(level), "Pen type:", "button"), "Round")
    j.wait_for("the round pen", lambda m: j.field_after(m.get(level.id), "Pen type:", "button")
               .text == "Round", timeout=10)
    colour_typed(j, level, (0, 0, 255))
    stroke(j, level, [canvas.point(p) for p in OUTLINE])
    # A soft airbrush stroke at the lower left: its many shades make the stored picture code
    # its blocks with dictionaries, which the decoder of this journey reads too.
    j.choose(level, j.field_after(j.current(level), "Pen type:", "button"), "Airbrush")
    stroke(j, level, [canvas.point(p) for p in SOFT_STROKE])
    drawn = Canvas(j, j.screenshot(level, "strokes"), level)
    j.check(drawn.count("red") > 50 and drawn.count("blue") > 50,
            f"the canvas shows {drawn.count('red')} red and {drawn.count('blue')} blue pixels "
            "after the two strokes")
    j.check(drawn.colour(drawn.point(INSIDE)) == "white", "the outline's inside is not white")

    # The fill: green inside the outline, nowhere else.
    colour_typed(j, level, (0, 255, 0))
    j.click(level, "F")
    j.click(level, drawn.point(INSIDE))
    filled = Canvas(j, j.screenshot(level, "filled"), level)
    j.check(filled.colour(filled.point(INSIDE)) == "green", "the fill left the outline's inside")
    j.check(filled.colour(filled.point((0.3, 0.7))) == "white", "the fill ran out of the outline")

    # The picker on the red stroke: the pen and the colour editor take red.
    j.click(level, "P")
    red = next((p for p in (filled.point(q) for q in RED_STROKE) if filled.colour(p) == "red"),
               None)
    j.check(red is not None, "no point of the red stroke shows red")
    j.click(level, red)
    j.wait_for("the picked red in the colour editor",
               lambda m: editor_colour(j, m.get(level.id)) == (255, 0, 0), timeout=10)

    # Undo takes the fill back, Ctrl+Y brings it again.
    j.click(level, "Undo", "button")
    undone = Canvas(j, j.screenshot(level, "undone"), level)
    j.check(undone.colour(undone.point(INSIDE)) == "white", "Undo left the fill")
    j.check(undone.count("blue") > 50, "Undo took more than the fill")
    j.key(level, "y", "ctrl")
    redone = Canvas(j, j.screenshot(level, "redone"), level)
    j.check(redone.colour(redone.point(INSIDE)) == "green", "Ctrl+Y did not bring the fill back")

    # Onion skin on: the picture itself is shown as it was.
    box = j.current(level).gadget("Onion:")
    j.click(level, (box.rect[0] + 8, (box.rect[1] + box.rect[3]) // 2))  # the check box's box
    j.wait_for("onion skin on", lambda m: "on" in m.get(level.id).gadget("Onion:").flags,
               timeout=10)
    onion = Canvas(j, j.screenshot(level, "onion"), level)
    for name in ("red", "blue", "green"):
        j.check(onion.count(name) > 0.8 * redone.count(name),
                f"with onion skin on the canvas shows {onion.count(name)} {name} pixels, "
                f"{redone.count(name)} before")

    # "Print item" prints the picture the side list has chosen as an image page.
    j.click(xsheet, "Print item")
    job = os.path.join(j.folder, "a1.ps")
    j.print_to_file(job)
    j.check_postscript(job, "Item: a1")
    printed = printed_colours(j, job)
    j.check(all(printed.get(name, 0) > 20 for name in ("red", "blue", "green")),
            f"the printed page lacks a colour of the picture: it shows {printed}")
    j.click(xsheet, "Print item")
    missing = os.path.join(j.folder, "missing-folder", "a1.ps")
    j.print_to_file(missing, wait=False)
    j.print_refused(missing)

    j.click(xsheet, "Save")
    j.quit(j.map.find(MAIN_WINDOW))
    pictures, files = data_root_pictures(j.folder, "a1")
    j.check(len(pictures) == 1, f"the scene files {files} hold {len(pictures)} pictures a1")
    stored = pictures[0]
    j.check((stored.width, stored.height) == (768, 576),
            f"the stored picture is {stored.width}x{stored.height}")

    main = j.restart()
    xsheet, level = j.paint_window(main, "shot-1")
    j.wait_for('the picture "a1" on the canvas',
               lambda m: any(r.text == "a1" and "current" in r.flags
                             for g in m.get(level.id).gadgets for r in g.rows), timeout=10)
    reopened = Canvas(j, j.screenshot(level, "reopened"), level)
    share, seen = matching(j, reopened, stored)
    j.check(all(seen.get(name, 0) > 20 for name in COLOURS),
            f"the stored picture lacks a colour: the samples hold {seen}")
    j.check(share > 0.98, f"after the restart the canvas shows the stored picture's colour at "
                          f"{share:.1%} of the sample points ({seen})")
    j.quit(j.map.find(MAIN_WINDOW))
