#!/usr/bin/env python3
"""A camera move on the camera row of the x-sheet's mover level window: a press in the camera
view starts a motion path there and the drag places its end; Extend adds a third point whose X
and Y are typed; the path's length of 24 frames is typed. The view draws the path with its
points. Stepping the frame bar plays the move through frames 1 to 24: the camera leaves the
place it has at frame 1. One key's X is typed anew and Undo takes it back."""
import re
import subprocess

from steps import Journey


def layer_list(window):
    return next(g for g in window.gadgets if g.kind == "list" and g.rows
                and g.rows[-1].text == "No mover")


def view_of(window):
    return max((g for g in window.gadgets if g.kind in ("view", "gadget")),
               key=lambda g: (g.rect[2] - g.rect[0]) * (g.rect[3] - g.rect[1]))


def pixels(j, png, rect):
    x1, y1, x2, y2 = rect
    result = subprocess.run(["convert", png, "-crop", f"{x2 - x1}x{y2 - y1}+{x1}+{y1}", "+repage",
                             "rgb:-"], capture_output=True, timeout=60)
    j.check(result.returncode == 0, f"convert failed: {result.stderr.decode().strip()}")
    return result.stdout


def value(j, window, label):
    return j.field_after(j.current(window), label).text


with Journey("camera_move") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.choose(xsheet, "Record", "Movers")
    camera = j.window(re.compile(r"^Record: "), timeout=10)
    j.click(camera, "Movers", "button")
    j.click(camera, layer_list(j.current(camera)).rows[-1])
    j.wait_for("the camera row current", lambda m: "current" in layer_list(
        m.get(camera.id)).rows[-1].flags, timeout=10)
    empty = j.screenshot(camera, "camera_row")

    # The path: pressed at the upper left of the frame and dragged to its right.
    view = view_of(j.current(camera))
    x1, y1, x2, y2 = view.rect
    cx, cy = (x1 + x2) // 2, (y1 + y2) // 2
    j.press(camera, (cx - 60, cy - 30))
    for step in range(1, 5):
        j.x.pointer_to(*j.x.to_root(camera.id, cx - 60 + 30 * step, cy - 30 + 10 * step))
        j.idle()
    j.release(camera)
    first_x = float(value(j, camera, "X:"))
    j.check(first_x > 0.2, f"the dragged end of the path stands at X {first_x}, not right of "
            "the centre")
    j.check(j.current(camera).gadget("Extend", "button") is not None,
            "the path's panel offers no Extend")
    j.click(camera, "Extend", "button")
    j.wait_for("the third point current", lambda m: any(
        g.text == "Point 2." or g.text.startswith("Position") for g in m.get(camera.id).gadgets
        if g.kind == "button"), timeout=10)
    j.replace_text(camera, j.field_after(j.current(camera), "X:"), "0.5\n")
    j.replace_text(camera, j.field_after(j.current(camera), "Y:"), "-0.5\n")
    j.wait_for("the typed X and Y shown", lambda m: j.field_after(m.get(camera.id), "X:").text
               .startswith("0.5") or j.field_after(m.get(camera.id), "X:").text.startswith("0.49"),
               timeout=10)
    j.replace_text(camera, j.field_after(j.current(camera), "Length:"), "24\n")
    path = j.screenshot(camera, "path")
    j.check(pixels(j, path, view.rect) != pixels(j, empty, view.rect),
            "the camera view draws no path")

    # Played: the frame bar's arrow steps the camera along the path, frame 1 to 24.
    frame_field = max((g for g in j.current(camera).gadgets
                       if g.kind == "input" and g.rect[2] <= view.rect[2]), key=lambda g: g.rect[1])
    bar = next(g for g in j.current(camera).gadgets
               if g.kind == "scroller" and g.rect[1] >= frame_field.rect[1] - 2
               and g.rect[2] <= frame_field.rect[0])
    right_arrow = (bar.rect[2] - 6, (bar.rect[1] + bar.rect[3]) // 2)
    shots = {1: pixels(j, j.screenshot(camera, "frame_1"), view.rect)}
    for frame in range(2, 25):
        j.click(camera, right_arrow)
        j.wait_for(f"frame {frame} shown", lambda m: any(
            g.kind == "input" and g.rect == frame_field.rect and g.text == str(frame)
            for g in m.get(camera.id).gadgets), timeout=10)
        shots[frame] = pixels(j, j.screenshot(camera, f"frame_{frame}"), view.rect)
        j.check(shots[frame] != shots[1], f"frame {frame} shows the camera where frame 1 did")

    # One key edited and undone.
    kept = value(j, camera, "X:")
    j.replace_text(camera, j.field_after(j.current(camera), "X:"), "-0.75\n")
    j.wait_for("the edited X", lambda m: j.field_after(m.get(camera.id), "X:").text != kept,
               timeout=10)
    j.click(camera, "Undo", "button")
    j.wait_for(f"X back at {kept}", lambda m: j.field_after(m.get(camera.id), "X:").text == kept,
               timeout=10)
    j.screenshot(camera, "undone")
    j.quit(main)
