#!/usr/bin/env python3
"""Clapper range: a scene of six frames saved with the scene list's "Save to file" as "PNG
sequence (PTX)" with "Clappers only", at 256 x 192 (the slate's own size, so its 8 x 8 letters
are not scaled), once for "First:" 6 and "Last:" 6 and once for "First:" 5 and "Last:" 6. Each
writes one clapper frame whose slate names the range: "Range:  6 - 6" and "Range:  5 - 6". The
two slates differ only in the range's first number, which finds its letter cell; four cells to
the right stands the last number, so on the slate of frames 6 to 6 both cells show the same
"6". The slate named the first frame one too high ("7 - 6", and "2 - 6" for a whole scene of
frames 1 to 6)."""
import glob
import os

from steps import MAIN_WINDOW, Journey, check_box_point, file_pixels

FRAMES = 6
WIDTH, HEIGHT = 256, 192
CELL = 8  # the slate's letters are 8 x 8


def clapper(j, scenes, name, first, last):
    """The clapper frame written for the range, as RGB bytes."""
    out = os.path.join(j.folder, name)
    os.makedirs(out)
    selector = j.scene_file_selector(scenes, out, f"{name}.ptx", "PNG sequence (PTX)")
    box = j.current(selector).gadget("Clappers only", "check")
    if "on" not in box.flags:
        j.click(selector, check_box_point(j, selector, "Clappers only"))
    for label, value in (("Width:", WIDTH), ("Height:", HEIGHT), ("First:", first),
                         ("Last:", last)):
        j.replace_text(selector, j.field_after(selector, label), f"{value}\n")
    j.click(selector, "Save", "button")
    j.gone(selector)
    j.wait_for(f"the clapper of {first} to {last} written", lambda m: glob.glob(
        os.path.join(out, "*.png")) and m.find("Save scene to file") is None and
        m.find(MAIN_WINDOW), timeout=60)
    j.idle()
    frames = glob.glob(os.path.join(out, "*.png"))
    j.check(len(frames) == 1, f"Clappers only wrote {frames}, not one frame")
    return file_pixels(j, frames[0], WIDTH, HEIGHT)


def pixels(rgb, columns, rows):
    return [rgb[3 * (y * WIDTH + x):3 * (y * WIDTH + x) + 3] for y in rows for x in columns]


with Journey("clapper_range") as j:
    scenes = j.saved_picture_scene(j.first_start(), "shot-1", FRAMES)
    same = clapper(j, scenes, "six", 6, 6)
    other = clapper(j, scenes, "five", 5, 6)

    differing = [(i // 3 % WIDTH, i // 3 // WIDTH) for i in range(0, len(same), 3)
                 if same[i:i + 3] != other[i:i + 3]]
    j.check(differing, "the slates of the ranges 6 to 6 and 5 to 6 are the same")
    xs, ys = [x for x, _ in differing], [y for _, y in differing]
    j.step(f"the first numbers differ in columns {min(xs)}-{max(xs)}, rows {min(ys)}-{max(ys)}")
    j.check(max(xs) - min(xs) < CELL and max(ys) - min(ys) < CELL,
            "the two slates differ beyond one letter")
    # The letters beside both numbers are blanks: "  6 - 6".
    columns = range(max(0, min(xs) - 2), min(WIDTH, max(xs) + 3))
    rows = range(min(ys), max(ys) + 1)
    first_number = pixels(same, columns, rows)
    last_number = pixels(same, [x + 4 * CELL for x in columns], rows)
    j.check(first_number == last_number,
            "the slate of frames 6 to 6 shows another first number than its last")
    j.quit(j.map.find(MAIN_WINDOW))
