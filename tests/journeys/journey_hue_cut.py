#!/usr/bin/env python3
"""Hue cut point: a scene of two picture levels made by ImageMagick, A opaque white, B an opaque
brown rectangle (100, 50, 25) on a transparent picture. A "Hue" cell of 64 for every level
(column C) turns the brown a quarter round the hue circle, to green (37, 100, 25). A "Hue cut
point" cell of 100 beside it (column D) stops the hues below the band it leaves at the cut hue,
1436 of the circle's 1536 steps: the brown, hue 85, takes that hue as (100, 25, 54), a dark
purple. The player's view at normal and at final quality and the frame "To file" writes at
normal quality show the same.
Fault: at normal quality the cut point was never applied (the brown turned green as with the
hue alone), the value of the cut's groups being formed from 0, while the final quality cut."""
import os

from steps import (Journey, check_view_colours, colours_near, effect_cell, effects_page,
                   mean_colour, player_frame_file, rectangle_over_ground_played)

WHITE = (255, 255, 255)
GREEN = (37, 100, 25)
CUT = (100, 25, 54)

with Journey("hue_cut") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    player, table, cell = rectangle_over_ground_played(j, xsheet, WHITE, (100, 50, 25), 1)
    effects = effects_page(j, xsheet, cell(2))
    effect_cell(j, xsheet, effects, "Hue", cell(2), 64)
    check_view_colours(j, player, "hue", GREEN, WHITE)
    # Column D shows at the right edge of the first pane, left of its middle.
    column_d = (cell(3)[0] - 30, cell(3)[1])
    j.click(xsheet, column_d)
    effect_cell(j, xsheet, effects, "Hue cut point", column_d, 100)
    check_view_colours(j, player, "hue_cut", CUT, WHITE)
    frames = os.path.join(j.folder, "frames")
    os.makedirs(frames)
    path = os.path.join(frames, "normal.png")
    width, height = player_frame_file(j, player, "Normal quality", path)
    written = mean_colour(path, width // 2, height // 2)
    j.check(colours_near(written, CUT), f'"To file" at normal quality wrote the rectangle as '
                                        f"{written}, not {CUT}")
    j.quit(main, answer="Don't save")
