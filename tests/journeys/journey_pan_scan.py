#!/usr/bin/env python3
"""The Pan & Scan panel of the camera window, on a path drawn on the camera row: the panel's
button opens it over the window, its labels naming the x-sheet's field aspect as the aspect of
no influence and "TV 4:3" as the aspect of full influence. Ticking "Consider the field aspect
ratio" and dragging the no-influence slider goes into the path: the panel opened again shows
the box ticked and the dragged aspect. Untick and open again: the box is off and the aspect
kept. The camera window's Undo takes back the untick, so the box shows ticked again."""
import re

from steps import Journey, camera_row_window, check_box_point, largest_view, pointer_dragged

BOX = "Consider the field aspect ratio"


def panel(j, camera):
    j.click(camera, "Pan & Scan", "button")
    return j.window("Pan & Scan", timeout=10)


def shown(j, window):
    """The box's state and the two labels' aspect names."""
    w = j.current(window)
    labels = {g.text.split(": ", 1)[0]: g.text.split(": ", 1)[1] for g in w.gadgets
              if g.kind == "label" and re.match(r"^(No|Full) influence: ", g.text)}
    return "on" in w.gadget(BOX, "check").flags, labels.get("No influence"), labels.get(
        "Full influence")


def closed(j, window):
    j.click(window, "Close", "button")
    j.gone(window)


with Journey("pan_scan") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    camera = camera_row_window(j, xsheet)
    x1, y1, x2, y2 = largest_view(j.current(camera)).rect
    cx, cy = (x1 + x2) // 2, (y1 + y2) // 2
    pointer_dragged(j, camera, (cx - 60, cy + 30), (cx + 40, cy - 20))

    ps = panel(j, camera)
    box, base, field = shown(j, ps)
    j.check((box, base, field) == (False, "TV 4:3", "TV 4:3"),
            f"a path without pan and scan opens the panel with {(box, base, field)}, not the "
            "box off, the x-sheet's TV 4:3 and TV 4:3")

    j.click(ps, check_box_point(j, ps, BOX))
    j.wait_for("the box ticked", lambda m: "on" in m.get(ps.id).gadget(BOX, "check").flags,
               timeout=10)
    slider = min((g for g in j.current(ps).gadgets if g.kind == "scroller"),
                 key=lambda g: g.rect[1])
    sx1, sy1, sx2, sy2 = slider.rect
    pointer_dragged(j, ps, (round(sx1 + 0.57 * (sx2 - sx1)), (sy1 + sy2) // 2),
                    (round(sx1 + 0.75 * (sx2 - sx1)), (sy1 + sy2) // 2))
    j.idle()
    _, dragged, _ = shown(j, ps)
    j.check(dragged != "TV 4:3", "the dragged slider still shows TV 4:3")
    j.screenshot(ps, "ticked")
    closed(j, ps)

    ps = panel(j, camera)
    j.check(shown(j, ps) == (True, dragged, "TV 4:3"),
            f"opened again the panel shows {shown(j, ps)}, not the ticked box and the aspects "
            f"{dragged} and TV 4:3 it was left with")
    j.click(ps, check_box_point(j, ps, BOX))
    j.wait_for("the box off", lambda m: "on" not in m.get(ps.id).gadget(BOX, "check").flags,
               timeout=10)
    closed(j, ps)
    ps = panel(j, camera)
    j.check(shown(j, ps) == (False, dragged, "TV 4:3"),
            f"after the untick the panel shows {shown(j, ps)}, not the box off with the "
            f"aspects {dragged} and TV 4:3 kept")
    closed(j, ps)

    j.click(camera, "Undo", "button")
    j.idle()
    ps = panel(j, camera)
    j.check(shown(j, ps) == (True, dragged, "TV 4:3"),
            f"after Undo the panel shows {shown(j, ps)}, not the ticked box again")
    j.screenshot(camera, "undone")
