#!/usr/bin/env python3
"""Level focus: a scene of two picture levels made by ImageMagick at 552 x 414, A an opaque blue
gradient without red, B a red disc of radius 100 on transparency, shown in the player. B's
"Focus:" in its level properties, typed as 2 (one of the strongest blurs), spreads the disc
into a wide soft one: the player's view at normal quality shows red in its middle, and the
frames "To file" writes at "Normal quality" and at "Final quality" both show a soft disc, red
in the middle, fading outwards past the disc's edge and still there well beyond it.
Fault: at normal quality the disc shrank to a small rectangle or vanished, the middle showing
the bare gradient, while the final quality showed it spread."""
from steps import Journey, disc_over_gradient_played, disc_red_profiles, level_focus_typed, mean_colour

RADIUS = 100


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
    player, table, cell, middle, sharp = disc_over_gradient_played(j, xsheet, RADIUS)
    j.check(sharp[0] > 200, f"the sharp disc shows red {sharp[0]:.1f} in the middle of the view")

    properties = level_focus_typed(j, xsheet, table, cell, 1, 2)
    shown = mean_colour(j.screenshot(player, "focus_2"), *middle)
    j.check(60 < shown[0] < sharp[0],
            f"at Focus 2 the middle of the view shows red {shown[0]:.1f}, not a soft disc")

    # The red at the middle and at 0.6, 1.3 and 2.2 disc radii out.
    for quality, profile in disc_red_profiles(j, player, RADIUS, (0.6, 1.3, 2.2)).items():
        check_soft_disc(j, quality, profile)
    j.close(properties)
    j.quit(main, answer="Don't save")
