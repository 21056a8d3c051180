#!/usr/bin/env python3
"""Placed pictures: a level whose picture has the frame's shape and size (768 x 576, grey with a
red left column, a green right column, a blue top row and a yellow bottom row, made by
ImageMagick) is put on its own pegs in its level properties, and its pegbar line is typed in the
Movers content of the level window: a quarter field unit (72 pixels) to the left and up, then to
the right and down. Each place is rendered with the x-sheet's render-file dialog as TGA, and the
frame read with ImageMagick shows the picture exactly over its place: each edge's column or row
of its colour where it belongs, once, and the white background right after it. The same again with a
"Directional focus" level (a small dark square on a transparent picture) over it, which takes
every level of its group through the focus levels' own placement: the picture's place stays
the same.

Before that the level shows, each on a pegbar line of its own, pictures scaled and turned: a
192 x 144 picture enlarged twice (the line half the default's length), a 768 x 576 picture of
two-pixel bands halved, and a 384 x 288 picture turned a quarter to the right at its own size
(the line upright). Each frame's place, one pixel of white around it, is compared with
ImageMagick's own sampling or turn of the picture: every column and row where it belongs, the
first and last ones once at their size, none doubled and none lost."""
import glob
import os
import re
import subprocess

from steps import Journey, run

WIDTH, HEIGHT = 768, 576
SHIFT = 72  # a quarter field unit: the field's height spans two units
PEG_Y = -1.3125
# The pegbar line typed for each place: the default line (-0.75, -1.3125)-(0.75, -1.3125) moved
# by a quarter unit.
PLACES = {
    "left_up": (-1.0, PEG_Y + 0.25, 0.5, PEG_Y + 0.25),
    "right_down": (-0.5, PEG_Y - 0.25, 1.0, PEG_Y - 0.25),
}


# Scaled and turned: the item, its size, the pegbar line, ImageMagick's operation giving the
# picture as it should show, and its place's left and top in the frame. The lines keep their
# middle where the picture's centre lands on the frame's centre.
TRANSFORMED = (
    ("enlarged twice", "enlarge", (192, 144), (-0.375, -0.65625, 0.375, -0.65625),
     ["-sample", "200%"], (192, 144)),
    ("halved", "halve", (768, 576), (-0.375, -0.65625, 0.375, -0.65625), ["-sample", "50%"],
     (192, 144)),
    ("turned a quarter to the right", "turn", (384, 288), (-0.65625, 0.375, -0.65625, -0.375),
     ["-rotate", "90"], (240, 96)),
)


def marked_picture(path, size, band):
    """A grey picture with edges of their own colours (red left, green right, blue top, yellow
    bottom, each `band` pixels wide) and a magenta column and a cyan row of that width inside it,
    off its middle, so that a doubled or lost column or row anywhere shows."""
    w, h = size
    b = band - 1
    mx, my = (w // 3) & ~1, (h // 3) & ~1
    run(["convert", "-size", f"{w}x{h}", "xc:gray50",
         "-fill", "magenta", "-draw", f"rectangle {mx},0 {mx + b},{h - 1}",
         "-fill", "cyan", "-draw", f"rectangle 0,{my} {w - 1},{my + b}",
         "-fill", "red", "-draw", f"rectangle 0,0 {b},{h - 1}",
         "-fill", "lime", "-draw", f"rectangle {w - 1 - b},0 {w - 1},{h - 1}",
         "-fill", "blue", "-draw", f"rectangle {band},0 {w - 1 - band},{b}",
         "-fill", "yellow", "-draw", f"rectangle {band},{h - 1 - b} {w - 1 - band},{h - 1}", path])


def check_transformed(j, frame, source, operation, place, what):
    """The frame's place of the picture, with one pixel around it, against ImageMagick's picture
    of the operation bordered by one white pixel: no pixel may differ by more than a tenth."""
    folder = os.path.dirname(frame)
    wanted = os.path.join(folder, "wanted.png")
    run(["convert", source, *operation, "-bordercolor", "white", "-border", "1", wanted])
    w, h = (int(v) for v in run(["identify", "-format", "%w %h", wanted]).split())
    shown = os.path.join(folder, "shown.png")
    run(["convert", frame, "-crop", f"{w}x{h}+{place[0] - 1}+{place[1] - 1}", "+repage", shown])
    compared = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", shown, wanted,
                               os.path.join(folder, "differences.png")],
                              capture_output=True, text=True, timeout=60)
    j.check(compared.stderr.strip() == "0",
            f"{what}: the frame's place at {place} (one pixel around it included) differs from "
            f"ImageMagick's picture in {compared.stderr.strip()} pixels; see {shown}, {wanted} "
            "and differences.png beside them")


def frame_pixels(j, path):
    """The frame's size and RGB bytes."""
    size = run(["identify", "-format", "%w %h", path]).split()
    j.check(size == [str(WIDTH), str(HEIGHT)], f"{path} is {size}, not {WIDTH}x{HEIGHT}")
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                          check=True, timeout=60).stdout


def pixel(rgb, x, y):
    i = 3 * (y * WIDTH + x)
    return tuple(rgb[i:i + 3])


def white(colour):
    return min(colour) >= 225


def of_colour(colour, wanted):
    """Whether the pixel shows the edge colour (the channels full in it high, the others low),
    blurred a little or not."""
    return all((c > 200) if w else (c < 100) for c, w in zip(colour, wanted))


def level_properties(j, xsheet, level):
    table = next(g for g in j.current(xsheet).gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.popup_choose(xsheet, (table.rect[0] + 40 + level * 84, table.rect[1] + 12),
                   "Level properties")
    return j.window("Level properties", timeout=10)


def choice_beside(j, window, label):
    """The choice button on the row of the label."""
    shown = j.current(window)
    row = shown.gadget(label, "label").rect[1]
    return next(g for g in shown.gadgets if g.kind == "button" and g.rect[1] == row)


def expose(j, xsheet, level, item, frames):
    table = next(g for g in j.current(xsheet).gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    for _ in range(level):
        j.key(xsheet, "Right")
    j.type_text(xsheet, f"{item}\n" * frames)
    j.key(xsheet, "Escape")


def pegbar_line(j, movers):
    """The Movers content of the record window with the first level's pegbar line shown."""
    if not j.current(movers).gadget("Peg1 X:", "label"):
        j.click(movers, "Movers", "button")
        layers = next(g for g in j.current(movers).gadgets
                      if g.kind == "list" and g.rows and g.rows[-1].text == "No mover")
        j.click(movers, layers.rows[0])
    j.wait_for("the pegbar line's values", lambda m: m.get(movers.id).gadget("Peg1 X:", "label"),
               timeout=10)


def typed(j, window, label, value):
    j.replace_text(window, j.field_after(j.current(window), label), f"{value}\n")
    j.wait_for(f"{label} {value}", lambda m: abs(float(j.field_after(
        m.get(window.id), label).text or "nan") - value) < 1e-4, timeout=10)


def rendered(j, xsheet, folder):
    """The first frame of the x-sheet written by the render-file dialog as a TGA sequence."""
    j.click(xsheet, "Save", "button", held=("ctrl",))
    dialog = j.window("Render file", timeout=10)
    j.replace_text(dialog, j.field_after(dialog, "Folder:"), folder)
    kind = choice_beside(j, dialog, "File type:")
    if kind.text != "TGA sequence (TTX)":
        j.choose(dialog, kind, "TGA sequence (TTX)")
    j.click(dialog, "Save")
    j.gone(dialog)
    j.wait_for("the two TGA frames", lambda m: len(glob.glob(os.path.join(folder, "*.tga"))) == 2,
               timeout=60)
    j.idle()
    return sorted(glob.glob(os.path.join(folder, "*.tga")))[0]


def check_place(j, rgb, place, what):
    """The picture's edges where the place puts them: each edge's one column or row of its
    colour on the column or row where it belongs, white outside it, the picture's grey inside.
    Left and up: the green right column at WIDTH - SHIFT - 1, the yellow bottom row at
    HEIGHT - SHIFT - 1; right and down: the red left column and the blue top row at SHIFT."""
    middle_x, middle_y = WIDTH // 3, HEIGHT // 3
    if place == "left_up":
        last_x, last_y = WIDTH - SHIFT - 1, HEIGHT - SHIFT - 1
        edges = (("green right column", (last_x, middle_y), (1, 0), (0, 255, 0)),
                 ("yellow bottom row", (middle_x, last_y), (0, 1), (255, 255, 0)))
    else:
        edges = (("red left column", (SHIFT, middle_y), (-1, 0), (255, 0, 0)),
                 ("blue top row", (middle_x, SHIFT), (0, -1), (0, 0, 255)))
    for name, (x, y), (dx, dy), colour in edges:
        seen = [pixel(rgb, x + k * dx, y + k * dy) for k in (-1, 0, 1)]
        j.check(not of_colour(seen[0], colour) and of_colour(seen[1], colour) and white(seen[2]),
                f"{what}: the picture's {name} does not lie on {'column' if dx else 'row'} "
                f"{x if dx else y} alone with white outside it: from inside out "
                f"{'columns' if dx else 'rows'} {(x, y)[dy != 0] - (dx or dy)} to "
                f"{(x, y)[dy != 0] + (dx or dy)} show {seen}")


with Journey("placed_pictures") as j:
    main = j.first_start()
    pictures = os.path.join(j.folder, "pictures")
    os.makedirs(pictures)
    edges = os.path.join(pictures, "edges.png")
    run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:gray50",
         "-fill", "red", "-draw", f"line 0,0 0,{HEIGHT - 1}",
         "-fill", "lime", "-draw", f"line {WIDTH - 1},0 {WIDTH - 1},{HEIGHT - 1}",
         "-fill", "blue", "-draw", f"line 1,0 {WIDTH - 2},0",
         "-fill", "yellow", "-draw", f"line 1,{HEIGHT - 1} {WIDTH - 2},{HEIGHT - 1}", edges])
    focus = os.path.join(pictures, "focus.png")
    run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:none", "-fill", "gray20", "-draw",
         "rectangle 340,250 420,320", focus])
    transformed = {}
    for what, item, size, line, operation, place in TRANSFORMED:
        transformed[item] = os.path.join(pictures, f"{item}.png")
        marked_picture(transformed[item], size, 2 if item == "halve" else 1)
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    for path in (edges, focus, *transformed.values()):
        j.load_item(xsheet, path)
    expose(j, xsheet, 0, TRANSFORMED[0][1], 2)

    properties = level_properties(j, xsheet, 0)
    j.choose(properties, choice_beside(j, properties, "On pegs:"), "Level's own")
    j.close(properties)
    j.choose(xsheet, "Record", "Movers")
    movers = j.window(re.compile(r"^Record: "), timeout=10)
    pegbar_line(j, movers)

    for what, item, size, line, operation, place in TRANSFORMED:
        expose(j, xsheet, 0, item, 2)
        pegbar_line(j, movers)
        for label, value in zip(("Peg1 X:", "Peg1 Y:", "Peg2 X:", "Peg2 Y:"), line):
            typed(j, movers, label, value)
        frame = rendered(j, xsheet, os.path.join(j.folder, item))
        check_transformed(j, frame, transformed[item], operation, place, what)

    expose(j, xsheet, 0, "edges", 2)
    expose(j, xsheet, 1, "focus", 2)
    pegbar_line(j, movers)
    for focused in (False, True):
        if focused:
            properties = level_properties(j, xsheet, 1)
            j.choose(properties, choice_beside(j, properties, "Level type:"), "Directional focus")
            j.close(properties)
        for place, line in PLACES.items():
            for label, value in zip(("Peg1 X:", "Peg1 Y:", "Peg2 X:", "Peg2 Y:"), line):
                typed(j, movers, label, value)
            name = place + ("_focused" if focused else "")
            frame = rendered(j, xsheet, os.path.join(j.folder, name))
            check_place(j, frame_pixels(j, frame), place,
                        f"moved {place.replace('_', ' and ')}"
                        f"{' under a directional focus level' if focused else ''}")
    j.quit(main, answer="Don't save")
