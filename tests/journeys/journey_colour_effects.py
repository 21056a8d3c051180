#!/usr/bin/env python3
"""Colour effects: a scene of two picture levels (A an orange background, B a blue rectangle on
a transparent picture, both made by ImageMagick) shown in the player, at normal quality and as a
frame rendered at "Final quality". The level properties' "Red:" of B, typed as 128, keeps half
the room above B's red: black is raised halfway, so the rectangle's red 40 becomes 40 + 215 / 2,
the background stays as it was. Made a "Shadow" level, B is a black silhouette, which Red 0
and Green 128 colour in the complement of those (full red, half green). A "Darkness" cell of 128 (pasted from the Effects page into
column C and set with the cell's "Adjust effect") acts on every level and halves every channel;
a "Fade" cell of 128 put in its place, of the same default group, fades none of the levels (the
group of all levels never fades).
Each picture is the same in both qualities (the final one within its grain), and the frame the
render-file dialog writes as BMP shows the colours the player showed. Last, a "Saturation" cell
of 0, which the two qualities turn grey each in its own way: the player's "To file" writes the
frame as PNG in the grey of the quality chosen from its menu."""
import glob
import os

from steps import (Journey, check_view_colours, colours_near, effect_cell, effects_page,
                   mean_colour, menu_entry, player_frame_file, player_view_points,
                   rectangle_over_ground_played, run)

BACKGROUND = (200, 100, 50)
RECTANGLE = (40, 160, 220)


def final_frame(j, player):
    """"This frame" of the player's "Final quality" menu."""
    menu_entry(j, player, "Final quality", "This frame")


def frame_file(j, player, quality, path):
    """The rectangle's colour in the frame written by the player's "To file" in that quality
    into the PNG file."""
    width, height = player_frame_file(j, player, quality, path)
    return mean_colour(path, width // 2, height // 2)


with Journey("colour_effects") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    player, table, cell = rectangle_over_ground_played(j, xsheet, BACKGROUND, RECTANGLE, 4)
    check_view_colours(j, player, "no_effect", RECTANGLE, BACKGROUND)

    # The level's own red.
    j.popup_choose(xsheet, (cell(1)[0], table.rect[1] + 12), "Level properties")
    properties = j.window("Level properties", timeout=10)
    j.replace_text(properties, j.field_after(properties, "Red:"), "128\n")
    check_view_colours(j, player, "red_128", (40 + 215 * 128 / 256, 160, 220), BACKGROUND)
    j.replace_text(properties, j.field_after(properties, "Red:"), "255\n")
    # As a Shadow level B is a silhouette: black, and with Red 0 and Green 128 in the colour
    # those take away.
    level_type = next(g for g in j.current(properties).gadgets if g.kind == "button" and
                      g.rect[1] == j.current(properties).gadget("Level type:", "label").rect[1])
    j.choose(properties, level_type, "Shadow")
    check_view_colours(j, player, "shadow", (0, 0, 0), BACKGROUND)
    j.replace_text(properties, j.field_after(properties, "Red:"), "0\n")
    j.replace_text(properties, j.field_after(properties, "Green:"), "128\n")
    check_view_colours(j, player, "shadow_tinted", (255, 127, 0), BACKGROUND)
    j.replace_text(properties, j.field_after(properties, "Red:"), "255\n")
    j.replace_text(properties, j.field_after(properties, "Green:"), "255\n")
    j.choose(properties, "Shadow", "Normal")
    j.close(properties)

    # A darkness cell for every level.
    effects = effects_page(j, xsheet, cell(2))
    effect_cell(j, xsheet, effects, "Darkness", cell(2), 128)
    half = lambda colour: tuple(c * 129 / 256 for c in colour)
    check_view_colours(j, player, "darkness_128", half(RECTANGLE), half(BACKGROUND))

    # The frame written to a BMP file shows what the player showed.
    folder = os.path.join(j.folder, "rendered")
    j.click(xsheet, cell(2))
    j.click(xsheet, "Save", "button", held=("ctrl",))
    dialog = j.window("Render file", timeout=10)
    j.replace_text(dialog, j.field_after(dialog, "Folder:"), folder)
    j.click(dialog, "Save")
    j.gone(dialog)
    j.wait_for("the BMP list", lambda m: glob.glob(os.path.join(folder, "*.btx")), timeout=30)
    j.idle()
    frames = sorted(glob.glob(os.path.join(folder, "*.bmp")))
    j.check(frames, f"no frame was written into {folder}")
    width, height = (int(v) for v in run(["identify", "-format", "%w %h", frames[0]]).split())
    for what, point, wanted in (("rectangle", (width // 2, height // 2), half(RECTANGLE)),
                                ("background", (width // 20, height // 2), half(BACKGROUND))):
        shown = mean_colour(frames[0], *point)
        j.check(colours_near(shown, wanted), f"the written frame's {what} is {shown}, not {wanted}")

    # A fade cell of the levels' default group (the group of every level) in its place fades
    # none of them.
    j.click(xsheet, cell(2))
    effect_cell(j, xsheet, effects, "Fade", cell(2), 128)
    check_view_colours(j, player, "fade_128", RECTANGLE, BACKGROUND)

    # "To file" writes the frame in the quality chosen. The qualities take the grey of a colour
    # each in their own way: a "Saturation" cell of 0 shows the rectangle in two greys.
    effect_cell(j, xsheet, effects, "Saturation", cell(2), 0)
    middle, _ = player_view_points(j, player)
    normal = mean_colour(j.screenshot(player, "grey_normal"), *middle)
    final_frame(j, player)
    final = mean_colour(j.screenshot(player, "grey_final"), *middle)
    j.check(not colours_near(normal, final), f"both qualities show the grey rectangle as {normal}")
    os.makedirs(os.path.join(j.folder, "frames"))
    for quality, shown in (("Normal quality", normal), ("Final quality", final)):
        path = os.path.join(j.folder, "frames", quality.split()[0].lower() + ".png")
        written = frame_file(j, player, quality, path)
        j.check(colours_near(written, shown, 2),
                f'"To file" at {quality} wrote the rectangle as {written}; the view showed {shown}')
    j.quit(main, answer="Don't save")
