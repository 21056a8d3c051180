#!/usr/bin/env python3
"""Level focus: a scene of two picture levels made by ImageMagick at 552 x 414, A an opaque blue
gradient without red, B a red disc of radius 100 on transparency, shown in the player. B's
"Focus:" in its level properties, typed as 2 (one of the strongest blurs), spreads the disc
into a wide soft one: the player's view at normal quality shows red in its middle, and the
frames "To file" writes at "Normal quality" and at "Final quality" both show a soft disc, red
in the middle, fading outwards past the disc's edge and still there well beyond it.
Fault: at normal quality the disc shrank to a small rectangle or vanished, the middle showing
the bare gradient, while the final quality showed it spread."""
import os

from steps import Journey, levels_played, mean_colour, player_frame_file, player_view_points, run

RADIUS = 100


def red_profile(path, width, height):
    """The red of the frame file at its middle and at 0.6, 1.3 and 2.2 disc radii out along its
    middle row, the radius scaled to the frame's height."""
    radius = RADIUS * height / 414
    return [mean_colour(path, int(width // 2 + f * radius), height // 2, 5)[0]
            for f in (0, 0.6, 1.3, 2.2)]


def check_soft_disc(j, name, profile):
    """A wide soft disc: red in the middle, falling outwards, still present past its edge."""
    j.step(f"{name}: red from the middle outwards {[round(v, 1) for v in profile]}")
    j.check(profile[0] > 60, f"{name}: the middle shows red {profile[0]:.1f}, no disc")
    j.check(profile[0] >= profile[1] >= profile[2] >= profile[3],
            f"{name}: the red does not fall away from the middle: {profile}")
    j.check(profile[2] > 10, f"{name}: nothing of the disc spread past its edge: {profile}")


with Journey("level_focus") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    pictures = os.path.join(j.folder, "pictures")
    os.makedirs(pictures)
    run(["convert", "-size", "552x414", "gradient:rgb(0,40,90)-rgb(0,160,230)", "-alpha", "off",
         os.path.join(pictures, "ground.png")])
    run(["convert", "-size", "552x414", "xc:none", "-fill", "rgb(255,0,0)", "-draw",
         f"circle 276,207 {276 + RADIUS},207", os.path.join(pictures, "disc.png")])
    player, table, cell = levels_played(
        j, xsheet, [os.path.join(pictures, name) for name in ("ground.png", "disc.png")])
    middle, _ = player_view_points(j, player)
    sharp = mean_colour(j.screenshot(player, "sharp"), *middle)
    j.check(sharp[0] > 200, f"the sharp disc shows red {sharp[0]:.1f} in the middle of the view")

    j.popup_choose(xsheet, (cell(1)[0], table.rect[1] + 12), "Level properties")
    properties = j.window("Level properties", timeout=10)
    j.replace_text(properties, j.field_after(properties, "Focus:"), "2\n")
    j.idle()
    shown = mean_colour(j.screenshot(player, "focus_2"), *middle)
    j.check(60 < shown[0] < sharp[0],
            f"at Focus 2 the middle of the view shows red {shown[0]:.1f}, not a soft disc")

    frames = os.path.join(j.folder, "frames")
    os.makedirs(frames)
    profiles = {}
    for quality in ("Normal quality", "Final quality"):
        path = os.path.join(frames, quality.split()[0].lower() + ".png")
        width, height = player_frame_file(j, player, quality, path)
        profiles[quality] = red_profile(path, width, height)
        check_soft_disc(j, quality, profiles[quality])
    j.close(properties)
    j.quit(main, answer="Don't save")
