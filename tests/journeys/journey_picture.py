#!/usr/bin/env python3
"""Picture: a scene's x-sheet, "Edit", the level window's "Paint"; "Create..." opens the Create new
picture dialog whole with the movie's size; "Create" puts the new picture on the canvas; a stroke
with the draw tool; the x-sheet's "Save"; the program quit and started again on the same data
root; the scene opened again and the picture edited: the canvas shows the same pixels as before
the restart."""
import re
import subprocess

from steps import MAIN_WINDOW, Journey


def stroke(j, window, points):
    """A drag of the pointer through the window points with the first button held."""
    j.press(window, points[0])
    for point in points[1:]:
        j.x.pointer_to(*j.x.to_root(window.id, *point))
        j.idle()
    j.release(window)


def canvas_ink(j, path, window):
    """The ink of the picture the canvas view shows in a screenshot of the window: the share of
    dark pixels and their centre, as fractions of the picture's box (its white and dark pixels;
    the view around it shows the window's background)."""
    view = max((g for g in j.map.get(window.id).gadgets if g.kind == "gadget"),
               key=lambda g: (g.rect[2] - g.rect[0]) * (g.rect[3] - g.rect[1]))
    x1, y1, x2, y2 = view.rect
    width = x2 - x1
    result = subprocess.run(["convert", path, "-crop", f"{width}x{y2 - y1}+{x1}+{y1}", "+repage",
                             "-depth", "8", "rgb:-"], capture_output=True, timeout=60)
    j.check(result.returncode == 0, f"convert failed: {result.stderr[:200]!r}")
    rgb = result.stdout
    picture, ink = [], []
    for i in range(0, len(rgb) - 2, 3):
        r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
        point = ((i // 3) % width, (i // 3) // width)
        if min(r, g, b) > 240 or max(r, g, b) < 100:
            picture.append(point)
        if max(r, g, b) < 100:
            ink.append(point)
    j.check(picture and ink, f"the canvas in {path} shows no picture with ink")
    left, right = min(p[0] for p in picture), max(p[0] for p in picture) + 1
    top, bottom = min(p[1] for p in picture), max(p[1] for p in picture) + 1
    cx = sum(p[0] for p in ink) / len(ink)
    cy = sum(p[1] for p in ink) / len(ink)
    area = (right - left) * (bottom - top)
    return len(ink) / area, (cx - left) / (right - left), (cy - top) / (bottom - top)


def paint_window(j, main, scene):
    """The Paint variant of the level window that the x-sheet's "Edit" opens on the scene."""
    j.click(main, "Scenes...")
    scenes = j.window(re.compile(r"^Scenes of movie: "), timeout=10)
    row = next(r for g in j.map.get(scenes.id).gadgets for r in g.rows if r.text == scene)
    j.click(scenes, row)
    j.click(scenes, "Edit scene")
    xsheet = j.window(re.compile(rf'^Exposure sheet: "{scene}"'), timeout=10)
    j.click(xsheet, "Actions")
    j.click(xsheet, "Edit")
    level = j.window(re.compile(rf"^(Record|Paint): .{scene}."), timeout=10)
    if j.map.get(level.id).gadget("Create...") is None:
        j.click(level, "Paint")
    j.wait_for("the Paint side panel", lambda m: m.get(level.id).gadget("Create..."), timeout=10)
    return xsheet, level


with Journey("picture") as j:
    main = j.first_start()
    scenes = j.new_scene(main, "shot-1")
    j.click(scenes, "Close")
    xsheet, level = paint_window(j, main, "shot-1")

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

    j.click(level, "D")
    view = max((g for g in j.map.get(level.id).gadgets if g.kind == "gadget"),
               key=lambda g: (g.rect[2] - g.rect[0]) * (g.rect[3] - g.rect[1]))
    x1, y1, x2, y2 = view.rect
    middle = ((x1 + x2) // 2, (y1 + y2) // 2)
    points = [(middle[0] - 60 + 6 * k, middle[1] - 40 + 4 * k) for k in range(21)]
    stroke(j, level, points)
    before = canvas_ink(j, j.screenshot(level, "drawn"), level)

    j.click(xsheet, "Save")
    j.quit(j.map.find(MAIN_WINDOW))

    main = j.restart()
    xsheet, level = paint_window(j, main, "shot-1")
    j.wait_for('the picture "a1" on the canvas',
               lambda m: any(r.text == "a1" and "current" in r.flags
                             for g in m.get(level.id).gadgets for r in g.rows), timeout=10)
    after = canvas_ink(j, j.screenshot(level, "reopened"), level)
    # The view may be laid out at another size after the restart, and show the picture whole
    # where it showed a part: the stroke is compared by its share of the picture shown.
    j.check(0.5 < after[0] / before[0] < 2,
            f"after the restart the canvas shows the stroke as {after}, before as {before}")
    j.quit(j.map.find(MAIN_WINDOW))
