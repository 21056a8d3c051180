#!/usr/bin/env python3
"""A camera move exposed on the x-sheet is written as the camera window shows it. A plate picture
is exposed on level A for six frames; on the camera row a path is drawn from the field's centre
and its points typed: key A at (0, 0), key B half a field unit to the right; "Field motion" makes
it move the camera. Stored with "Capture" as "pan1", it is exposed on level B as the animator
times a pan: "pan1/A" held, "pan1/AB" over three cells, "pan1/B" held. The camera pans right, so
the plate slides left in the field and the field's right edge shows the white frame behind it:
nothing on the held key A and the in-betweens' first cell, a third and two thirds of the move on
the next two, the whole move on the key B cells (the in-betweens run from A up to the frame
before B). The camera window stepped frame by frame shows that, and the frames written by the
scene list's "Save to file" as a PNG sequence and as an AVI movie, read with ImageMagick and
ffmpeg, show the same strip on the same frames."""
import glob
import os
import re
import subprocess

from steps import (Journey, avi_frames, camera_row_window, check_box_point, largest_view,
                   pointer_dragged)

FIELD_FRAME = (0, 0, 63)
CELLS = ["pan1/A", "pan1/AB", "pan1/AB", "pan1/AB", "pan1/B", "pan1/B"]
# The move's share on each frame, and the field's width in field units (4:3, two units high).
SHARES = [0, 0, 1 / 3, 2 / 3, 1, 1]
MOVE, FIELD_WIDTH = 0.5, 8 / 3
WIDTH, HEIGHT = 768, 576  # the frames written


def rgb_row(path, left, width, y):
    result = subprocess.run(["convert", path, "-crop", f"{width}x1+{left}+{y}", "+repage",
                             "-depth", "8", "rgb:-"], capture_output=True, timeout=60)
    return [tuple(result.stdout[i:i + 3]) for i in range(0, len(result.stdout), 3)]


def white_at_right(row):
    """The share of the row, from its right end, that shows the frame's white."""
    n = 0
    for colour in reversed(row):
        if min(colour) <= 240:
            break
        n += 1
    return n / len(row)


def field_rect(j, shot, view):
    """The camera field in the window: the rows and columns its dark blue frame fills."""
    x1, y1, x2, y2 = view
    width = x2 - x1
    pixels = subprocess.run(["convert", shot, "-crop", f"{width}x{y2 - y1}+{x1}+{y1}", "+repage",
                             "-depth", "8", "rgb:-"], capture_output=True, timeout=60).stdout
    rows, columns = {}, {}
    for i in range(0, len(pixels), 3):
        if tuple(pixels[i:i + 3]) == FIELD_FRAME:
            x, y = x1 + i // 3 % width, y1 + i // 3 // width
            rows[y] = rows.get(y, 0) + 1
            columns[x] = columns.get(x, 0) + 1
    long_rows = [y for y, n in rows.items() if n > 60]
    long_columns = [x for x, n in columns.items() if n > 45]
    j.check(len(long_rows) >= 2 and len(long_columns) >= 2, "the camera view shows no field frame")
    return min(long_columns), min(long_rows), max(long_columns), max(long_rows)


def typed(j, window, label, number):
    """The number typed with Return into the value input after the label (the uppermost label
    of that text: "Scale:" also names a speed)."""
    m = j.current(window)
    mark = min((g for g in m.gadgets if g.kind == "label" and g.text == label),
               key=lambda g: g.rect[1])
    middle = (mark.rect[1] + mark.rect[3]) // 2
    field = min((g for g in m.gadgets if g.kind == "input" and g.rect[0] >= mark.rect[2] - 2
                 and g.rect[1] <= middle < g.rect[3]), key=lambda g: g.rect[0])
    j.replace_text(window, field, f"{number}\n")
    j.wait_for(f"{label} {number}", lambda m: abs(float(next(
        g for g in m.get(window.id).gadgets if g.rect == field.rect).text or "nan") - number) < 1e-4,
        timeout=10)


def point_chosen(j, camera, index):
    menu = next(g for g in j.current(camera).gadgets
                if g.kind == "button" and re.match(r"^(Point|Segment) \d+\.$", g.text))
    j.choose(camera, menu, f"Point {index}.")


with Journey("camera_move_written") as j:
    main = j.first_start()
    scenes, xsheet = j.picture_scene(main, "shot-1", os.path.join(j.folder, "plate.png"),
                                     len(CELLS))
    camera = camera_row_window(j, xsheet)
    view = largest_view(j.current(camera)).rect
    field = field_rect(j, j.screenshot(camera, "empty"), view)
    centre = ((field[0] + field[2]) // 2, (field[1] + field[3]) // 2)
    pointer_dragged(j, camera, centre, (centre[0] + 40, centre[1]))
    for index, (x, y) in ((1, (MOVE, 0)), (0, (0, 0))):
        point_chosen(j, camera, index)
        typed(j, camera, "X:", x)
        typed(j, camera, "Y:", y)
    j.click(camera, check_box_point(j, camera, "Field motion"))
    j.wait_for("Field motion on", lambda m: "on" in m.get(camera.id).gadget(
        "Field motion", "check").flags, timeout=10)
    j.replace_text(camera, j.field_after(j.current(camera), "Item:"), "pan1")
    j.click(camera, "Capture", "button")
    j.idle()

    # Level B, from B1 down: the cells of the move.
    table = next(g for g in j.current(xsheet).gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    j.key(xsheet, "Right")
    j.type_text(xsheet, "".join(f"{cell}\n" for cell in CELLS))
    j.key(xsheet, "Escape")
    j.screenshot(xsheet, "cells")

    # The camera window frame by frame: the white at the field's right edge, on its middle row.
    frame_field = max((g for g in j.current(camera).gadgets
                       if g.kind == "input" and g.rect[2] <= view[2]), key=lambda g: g.rect[1])
    inside = (field[0] + 2, field[2] - field[0] - 3)
    shown = []
    for frame in range(1, len(CELLS) + 1):
        j.replace_text(camera, frame_field, f"{frame}\n")
        j.wait_for(f"frame {frame} shown", lambda m: any(
            g.rect == frame_field.rect and g.text == str(frame) for g in m.get(camera.id).gadgets),
            timeout=10)
        j.idle()
        shot = j.screenshot(camera, f"frame_{frame}")
        shown.append(white_at_right(rgb_row(shot, *inside, centre[1] + 20)))
    j.step(f"the camera window shows {[round(w, 3) for w in shown]} of the field white")
    for frame, (share, white) in enumerate(zip(SHARES, shown), 1):
        wanted = share * MOVE / FIELD_WIDTH
        j.check(abs(white - wanted) < 0.02,
                f"the camera window's frame {frame} shows {white:.3f} of the field white at its "
                f"right, where the camera {share:.2f} along the move shows {wanted:.3f}")

    # Written: a PNG sequence and an AVI movie of the scene saved into the movie.
    j.click(xsheet, "Save")
    j.saved(xsheet)
    out = os.path.join(j.folder, "out")
    os.makedirs(out)
    j.save_scene_to_file(scenes, out, "pan", "PNG sequence (PTX)")
    j.wait_for("the PNG sequence", lambda m: os.path.exists(os.path.join(out, "pan", "pan.ptx"))
               and m.find("Save scene to file") is None, timeout=60)
    j.idle()
    pngs = sorted(glob.glob(os.path.join(out, "pan", "*.png")))
    avis = avi_frames(j, scenes, out, "pan.avi")
    for what, files in (("PNG sequence", pngs), ("AVI movie", avis)):
        j.check(len(files) == len(CELLS), f"the {what} holds {len(files)} frames, not {len(CELLS)}")
        for frame, (path, white) in enumerate(zip(files, shown), 1):
            size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                                  text=True, timeout=60).stdout.split()
            j.check(size == [str(WIDTH), str(HEIGHT)], f"the {what}'s frame {frame} is {size}")
            written = white_at_right(rgb_row(path, 0, WIDTH, HEIGHT // 2 + 20))
            j.check(abs(written - white) < 0.02,
                    f"the {what}'s frame {frame} shows {written:.3f} of the field white at its "
                    f"right, the camera window {white:.3f}")
    j.quit(main)
