#!/usr/bin/env python3
"""A camera move captured under a name comes back for editing: a path of three points drawn on
the camera row of the x-sheet's mover level window, its points' X and Y typed, is stored with
"Capture" as "pan1", a second move stored by Return in the Item field as "tilt1". The scene is
saved and the program quit. Started again on the same data, the mover level window lists both
moves; choosing "pan1" in the item strip shows its points where they were typed (picked with the
"Point" menu), and its path is drawn in the view. A point of it typed anew and saved is read back
the same way."""
import re
import subprocess

from steps import (Journey, camera_row_window, item_strip, largest_view, pointer_dragged,
                   strip_rows)

PATH_RED = (63, 0, 0)
POINTS = [(-0.5, 0.25), (0.25, -0.125), (0.75, 0.5)]


def field_value(j, ui_map, window, label):
    text = j.field_after(ui_map.get(window.id), label).text
    return float(text) if text.strip() else None


def point_shown(j, camera, point):
    j.wait_for(f"the point at {point}", lambda m: all(
        v is not None and abs(v - p) < 1e-4
        for v, p in zip((field_value(j, m, camera, "X:"), field_value(j, m, camera, "Y:")), point)),
        timeout=10)


def typed(j, camera, label, number):
    j.replace_text(camera, j.field_after(j.current(camera), label), f"{number}\n")
    j.wait_for(f"{label} {number}", lambda m: field_value(j, m, camera, label) is not None and abs(
        field_value(j, m, camera, label) - number) < 1e-4, timeout=10)


def point_chosen(j, camera, index):
    """Makes the point current with the Position menu, the button that names the point."""
    menu = next(g for g in j.current(camera).gadgets
                if g.kind == "button" and re.match(r"^(Point|Segment) \d+\.$", g.text))
    j.choose(camera, menu, f"Point {index}.")


def path_drawn(j, camera, what):
    """Counts the path's red pixels in the view."""
    x1, y1, x2, y2 = largest_view(j.current(camera)).rect
    shot = j.screenshot(camera, what)
    rgb = subprocess.run(["convert", shot, "-crop", f"{x2 - x1}x{y2 - y1}+{x1}+{y1}", "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return sum(1 for i in range(0, len(rgb), 3) if tuple(rgb[i:i + 3]) == PATH_RED)


def drawn_move(j, camera, points):
    """A press in the view starts the path, its drag the second point, Extend ("e") with the
    pointer over the view the third; each point's X and Y are then typed."""
    x1, y1, x2, y2 = largest_view(j.current(camera)).rect
    start = (x1 + (x2 - x1) // 3, y1 + (y2 - y1) // 2)
    end = (x1 + (x2 - x1) // 2, y1 + (y2 - y1) // 3)
    pointer_dragged(j, camera, start, end)
    j.x.pointer_to(*j.x.to_root(camera.id, x1 + 2 * (x2 - x1) // 3, y1 + (y2 - y1) // 4))
    j.key(camera, "e")
    j.idle()
    for index in (2, 0, 1):
        point_chosen(j, camera, index)
        typed(j, camera, "X:", points[index][0])
        typed(j, camera, "Y:", points[index][1])


with Journey("camera_move_reopened") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    camera = camera_row_window(j, xsheet)
    drawn_move(j, camera, POINTS)
    drawn = path_drawn(j, camera, "drawn")
    j.check(drawn > 50, f"the drawn path shows {drawn} red pixels")
    j.replace_text(camera, j.field_after(j.current(camera), "Item:"), "pan1")
    j.click(camera, "Capture", "button")
    j.wait_for("pan1 in the strip", lambda m: "pan1" in strip_rows(m, camera), timeout=10)

    # The second move stored by Return in the Item field.
    j.click(camera, "Clear", "button")
    j.idle()
    drawn_move(j, camera, [(p[1], p[0]) for p in POINTS])
    j.replace_text(camera, j.field_after(j.current(camera), "Item:"), "tilt1\n")
    j.wait_for("tilt1 in the strip", lambda m: "tilt1" in strip_rows(m, camera), timeout=10)
    j.click(camera, "Close", "button")
    j.gone(camera)
    j.click(xsheet, "Save")
    j.saved(xsheet)
    j.quit(main)

    for run in ("first", "second"):
        main = j.restart()
        scenes = j.scene_list(main)
        xsheet = j.edit_scene(scenes, "shot-1")
        camera = j.mover_window(xsheet)
        j.wait_for("both moves listed", lambda m: sorted(strip_rows(m, camera)) == ["pan1", "tilt1"],
                   timeout=10)
        for name in ("tilt1", "pan1"):
            j.click(camera, next(r for r in item_strip(j.map, camera).rows if r.text == name))
            j.wait_for(f"{name} shown for editing",
                       lambda m: m.get(camera.id).gadget("X:", "label") is not None, timeout=10)
            points = POINTS if name == "pan1" else [(p[1], p[0]) for p in POINTS]
            if run == "second" and name == "pan1":
                points = [POINTS[0], (0.375, -0.375), POINTS[2]]
            for index, point in enumerate(points):
                point_chosen(j, camera, index)
                point_shown(j, camera, point)
        shown = path_drawn(j, camera, f"reopened_{run}")
        j.check(shown > 50, f"the reopened path shows {shown} red pixels")
        if run == "first":
            point_chosen(j, camera, 1)
            typed(j, camera, "X:", 0.375)
            typed(j, camera, "Y:", -0.375)
            j.click(camera, "Close", "button")
            j.gone(camera)
            j.click(xsheet, "Save")
            j.saved(xsheet)
        j.quit(main)
