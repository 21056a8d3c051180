#!/usr/bin/env python3
"""Effect ramps of a level group: a scene of two picture levels made by ImageMagick, A opaque
grey, B an opaque red rectangle on a transparent picture, both four frames long. A "Fade" cell
put into column C and copied down its four frames is set in its "Adjust effect" dialog to level
group 01, B included in that group, Begin 0 and End 255: B fades in over the run, its opacity
0, 63, 127 and 191 of 255 on frames 1 to 4 (a ramp ends one step short of its End), while A,
not in group 01, keeps its grey. An "Ease other effects" cell of 0 for group 01
in column D over the same frames eases the ramp: 0, 31, 127 and 223. The player's view shows
each frame so at normal and at final quality, and the scene written as a PNG sequence, a TGA
sequence and an AVI movie holds the same frames."""
import glob
import os
import re

from steps import (Journey, avi_frames, check_view_colours, colours_near, effects_page,
                   mean_colour, rectangle_over_ground_played, run)

GREY = (128, 128, 128)
LINEAR = (0, 63, 127, 191)
EASED = (0, 31, 127, 223)


def over_grey(opacity):
    """Opaque red at the opacity (of 255) laid over the grey."""
    a = opacity / 255
    return (128 + 127 * a, 128 * (1 - a), 128 * (1 - a))


def effect_row(j, xsheet, name):
    """The effect's row of the Effects page, the list scrolled down with its scroller's arrow
    until the row shows whole."""
    for _ in range(20):
        effects = next(g for g in j.current(xsheet).gadgets if g.kind == "list")
        row = next((r for r in effects.rows if r.text == name and r.rect[3] <= effects.rect[3] - 2),
                   None)
        if row:
            return row
        bar = min((g for g in j.current(xsheet).gadgets if g.kind == "scroller"
                   and g.rect[0] >= effects.rect[2] - 20 and g.rect[1] < effects.rect[3]
                   and g.rect[3] > effects.rect[1]), key=lambda g: abs(g.rect[0] - effects.rect[2]))
        j.click(xsheet, ((bar.rect[0] + bar.rect[2]) // 2, bar.rect[3] - 4))
    j.fail(f'the Effects page shows no row "{name}"')


def group_ramp(j, xsheet, at, name, begin, end, include=None):
    """The effect pasted into the cell at(0) and copied into at(1) to at(3), one run of four
    frames; in its "Adjust effect" dialog group 01 chosen (with the level named include made a
    member), Begin and End typed, OK."""
    j.click(xsheet, at(0))
    j.popup_choose(xsheet, effect_row(j, xsheet, name), "Paste to the X-sheet")
    j.click(xsheet, at(0))
    j.key(xsheet, "c", "ctrl")
    for row in (1, 2, 3):
        j.click(xsheet, at(row))
        j.key(xsheet, "v", "ctrl")
    j.popup_choose(xsheet, at(0), "Adjust effect")
    dialog = j.window(re.compile(f"^{name}: "), timeout=10)
    lists = sorted((g for g in j.current(dialog).gadgets if g.kind == "list"),
                   key=lambda g: g.rect[0])
    j.click(dialog, next(r for r in lists[0].rows if r.text == "01"))
    if include:
        j.click(dialog, next(r for r in lists[1].rows if r.text == include))
        j.choose(dialog, "Inclusion", "Include selected")
    j.replace_text(dialog, j.field_after(dialog, "Begin:"), f"{begin}\n")
    j.replace_text(dialog, j.field_after(dialog, "End:"), f"{end}\n")
    j.click(dialog, "OK.")
    j.gone(dialog)
    j.idle()


def check_frames(j, player, name, opacities):
    """Each frame in the player at both qualities: the rectangle red at the frame's opacity over
    the grey, the grey beside it untouched."""
    frame_field = next(g for g in j.current(player).gadgets if g.kind == "input")
    for frame, opacity in enumerate(opacities, 1):
        j.replace_text(player, frame_field, f"{frame}\n")
        j.idle()
        check_view_colours(j, player, f"{name} frame {frame}", over_grey(opacity), GREY)


with Journey("effect_ramp") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    player, table, cell = rectangle_over_ground_played(j, xsheet, GREY, (255, 0, 0), 4)
    effects_page(j, xsheet, cell(2))
    group_ramp(j, xsheet, lambda row: cell(2, row), "Fade", 0, 255, include="B")
    check_frames(j, player, "linear", LINEAR)
    # Column D shows at the right edge of the first pane, left of its middle.
    group_ramp(j, xsheet, lambda row: (cell(3, row)[0] - 30, cell(3, row)[1]),
               "Ease other effects", 0, 0)
    check_frames(j, player, "eased", EASED)

    j.click(xsheet, "Save")
    j.saved(xsheet)
    out = os.path.join(j.folder, "out")
    os.makedirs(out)
    written = {}
    for name, kind, extension in (("png", "PNG sequence (PTX)", "png"),
                                  ("tga", "TGA sequence (TTX)", "tga")):
        j.save_scene_to_file(scenes, out, name, kind)
        j.wait_for(f"the {kind}", lambda m: glob.glob(os.path.join(out, name, "*.?tx"))
                   and m.find("Save scene to file") is None, timeout=60)
        j.idle()
        written[kind] = sorted(glob.glob(os.path.join(out, name, f"*.{extension}")))
    written["AVI movie"] = avi_frames(j, scenes, out, "ramp.avi")
    for what, files in written.items():
        j.check(len(files) == len(EASED), f"the {what} holds {len(files)} frames, not {len(EASED)}")
        for frame, (path, opacity) in enumerate(zip(files, EASED), 1):
            width, height = (int(v) for v in run(["identify", "-format", "%w %h", path]).split())
            for part, point, wanted in (
                    ("rectangle", (width // 2, height // 2), over_grey(opacity)),
                    ("grey", (width // 20, height // 2), GREY)):
                shown = mean_colour(path, *point)
                j.check(colours_near(shown, wanted),
                        f"the {what}'s frame {frame} shows the {part} as {shown}, not {wanted}")
    j.quit(main)
