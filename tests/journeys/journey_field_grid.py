#!/usr/bin/env python3
"""The camera view's field grid: the x-sheet's mover level window, "Show grid" ticked. The
camera field (the white frame of an empty scene, the view dimmed around it) shows its frame and
its subdivisions, the lines through its quarters both ways, evenly spaced in the frame's colour,
with the grid's field lines under them, on the screen and on the printed field view."""
import os
import re
import subprocess

from steps import Journey, check_box_point

FRAME = (0, 0, 63)  # the field frame's colour
WHITE = (255, 255, 255)


class Picture:
    """The pixels of a picture file, read through ImageMagick."""

    def __init__(self, path):
        self.width, self.height = (int(v) for v in subprocess.run(
            ["identify", "-format", "%w %h", path], capture_output=True, text=True,
            check=True).stdout.split())
        self.bytes = subprocess.run(["convert", path, "-depth", "8", "rgb:-"],
                                    capture_output=True, check=True).stdout

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.bytes[i:i + 3])


def field_box(picture, area):
    """The box (left, top, right, bottom) of the white field inside the area of the picture."""
    x0, y0, x1, y1 = area
    white = [(x, y) for y in range(y0, y1, 2) for x in range(x0, x1)
             if picture.at(x, y) == WHITE]
    return (min(x for x, _ in white), min(y for _, y in white),
            max(x for x, _ in white), max(y for _, y in white))


def dimmed_box(picture):
    """The box of the view's dimmed grey around the field: where the printed picture lies."""
    grey = [(x, y) for y in range(0, picture.height, 4) for x in range(0, picture.width, 4)
            if len(set(picture.at(x, y))) == 1 and 80 < picture.at(x, y)[0] < 140]
    return (min(x for x, _ in grey), min(y for _, y in grey),
            max(x for x, _ in grey), max(y for _, y in grey))


def framed(picture, line):
    """The share of the pixels along the line (vertical or not, its fixed coordinate, the span
    of the other) drawn within a pixel of it in the frame's colour."""
    vertical, fixed, span = line
    hits = 0
    for along in span:
        near = [(fixed + d, along) if vertical else (along, fixed + d) for d in (-1, 0, 1)]
        hits += any(picture.at(x, y) == FRAME for x, y in near)
    return hits / len(span)


def check_field(j, path, area, what):
    picture = Picture(path)
    left, top, right, bottom = field_box(picture, area)
    width, height = right - left + 2, bottom - top + 2
    j.check(width > 40 and height > 30, f"{what}: the field is {width} x {height} pixels")
    rows = range(top + 2, bottom - 1)
    columns = range(left + 2, right - 1)
    lines = [("the frame's left side", (True, left - 1, rows)),
             ("the frame's right side", (True, right + 1, rows)),
             ("the frame's top", (False, top - 1, columns)),
             ("the frame's bottom", (False, bottom + 1, columns))]
    for k in (1, 2, 3):
        lines.append((f"the line {k}/4 across", (True, left - 1 + width * k // 4, rows)))
        lines.append((f"the line {k}/4 down", (False, top - 1 + height * k // 4, columns)))
    for name, line in lines:
        share = framed(picture, line)
        j.check(share > 0.9, f"{what}: {name} is drawn in the frame's colour along "
                             f"{share:.0%} of it (field {left}..{right} x {top}..{bottom})")


with Journey("field_grid") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    camera = j.mover_window(xsheet)
    j.click(camera, check_box_point(j, camera, "Show grid"))
    shot = j.screenshot(camera, "grid")
    view = max((g for g in j.current(camera).gadgets if g.kind == "gadget"),
               key=lambda g: (g.rect[2] - g.rect[0]) * (g.rect[3] - g.rect[1]))
    check_field(j, shot, view.rect, "the camera view")

    j.click(camera, "Print", "button")
    field_view = j.window("Printing the camera field view", timeout=10)
    j.click(field_view, "Print", "button")
    job = os.path.join(j.folder, "field_view.ps")
    j.print_to_file(job)
    page = os.path.join(j.folder, "page.png")
    # At 144 dots an inch a pixel of the printed picture is a dot of the page.
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r144",
                    "-o", page, job], check=True, timeout=120)
    check_field(j, page, dimmed_box(Picture(page)), "the printed field view")
    j.quit(main)
