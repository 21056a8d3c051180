#!/usr/bin/env python3
"""Alpha weight: a scene of two picture levels made by ImageMagick, A opaque white, B two red
rectangles on a transparent picture, the left one at 10 % alpha, the right one at 60 %. An
"Alpha weight" cell of 128 for every level (column C) bends B's alpha curve as B's own
"Alpha:" of 128 does: the 60 % rectangle turns opaque red, the faint one stays faint (about
17 %, pink). The player's view at normal and at final quality and the frame written by "To
file" in each quality show the same.
Fault: at normal quality the cell changed nothing (the 60 % rectangle stayed pink), since the
cell's weight was taken out of the curve the level leaves, which is none at "Alpha:" 255,
while the final quality bent the curve."""
import os

from steps import (Journey, colours_near, effect_cell, effects_page, levels_played, mean_colour,
                   menu_entry, player_frame_file, player_view_points, run)

FAINT = (255, 213, 213)
RED = (255, 0, 0)


def rectangle_points(middle, edge):
    """The middles of the two rectangles in the player's view: a quarter of the view's width
    left and right of its middle."""
    quarter = (middle[0] - edge[0]) // 2
    return (middle[0] - quarter, middle[1]), (middle[0] + quarter, middle[1])


with Journey("alpha_weight") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    pictures = os.path.join(j.folder, "pictures")
    os.makedirs(pictures)
    run(["convert", "-size", "320x240", "xc:white", os.path.join(pictures, "ground.png")])
    run(["convert", "-size", "320x240", "xc:none", "-fill", "rgba(255,0,0,0.1)", "-draw",
         "rectangle 20,40 150,200", "-fill", "rgba(255,0,0,0.6)", "-draw",
         "rectangle 170,40 300,200", os.path.join(pictures, "red.png")])
    player, table, cell = levels_played(
        j, xsheet, [os.path.join(pictures, name) for name in ("ground.png", "red.png")])
    faint, strong = rectangle_points(*player_view_points(j, player))
    shot = j.screenshot(player, "plain")
    j.check(colours_near(mean_colour(shot, *strong, 5), (255, 102, 102), 5),
            f"the 60 % rectangle shows {mean_colour(shot, *strong, 5)} before the cell")

    effects = effects_page(j, xsheet, cell(2))
    effect_cell(j, xsheet, effects, "Alpha weight", cell(2), 128)
    j.idle()
    for quality in ("normal", "final"):
        if quality == "final":
            menu_entry(j, player, "Final quality", "This frame")
        shot = j.screenshot(player, f"weight_{quality}")
        for what, point, wanted in (("faint", faint, FAINT), ("60 %", strong, RED)):
            shown = mean_colour(shot, *point, 5)
            j.check(colours_near(shown, wanted, 5),
                    f"at {quality} quality the {what} rectangle shows {shown}, not {wanted}")

    frames = os.path.join(j.folder, "frames")
    os.makedirs(frames)
    for quality in ("Normal quality", "Final quality"):
        path = os.path.join(frames, quality.split()[0].lower() + ".png")
        width, height = player_frame_file(j, player, quality, path)
        for what, x, wanted in (("faint", width // 4, FAINT), ("60 %", 3 * width // 4, RED)):
            written = mean_colour(path, x, height // 2)
            j.check(colours_near(written, wanted, 5),
                    f'"To file" at {quality} wrote the {what} rectangle as {written}, not {wanted}')
    j.quit(main, answer="Don't save")
