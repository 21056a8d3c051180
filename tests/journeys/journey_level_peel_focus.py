#!/usr/bin/env python3
"""Level peel focus: a scene of two picture levels made by ImageMagick at 552 x 414, A an opaque
blue gradient without red, B a red disc of radius 100 on transparency, shown in the player. An
"Outline peel unfocus" cell pasted from the Effects page into column C makes the levels' focus
feather their edges inwards, and B's "Focus:" in its level properties, typed as 2 (one of the
strongest), feathers the disc into a faint one: the player's view at normal quality shows red
in its middle, and the frames "To file" writes at "Normal quality" and at "Final quality" both
show the disc, red in the middle, fading towards its edge and nothing of it past the edge.
Fault: at normal quality the disc vanished, the middle showing the bare gradient, while the
final quality showed it feathered."""
from steps import Journey, disc_over_gradient_played, disc_red_profiles, level_focus_typed, mean_colour

RADIUS = 100


def check_feathered_disc(j, name, profile):
    """A feathered disc: red in the middle, less towards its edge, none past it."""
    j.step(f"{name}: red from the middle outwards {[round(v, 1) for v in profile]}")
    j.check(profile[0] > 20, f"{name}: the middle shows red {profile[0]:.1f}, no disc")
    j.check(profile[0] > profile[1] > 3, f"{name}: the red does not fade from the middle: {profile}")
    j.check(profile[2] < 3, f"{name}: the feathered disc spread past its edge: {profile}")


with Journey("level_peel_focus") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    player, table, cell, middle, sharp = disc_over_gradient_played(j, xsheet, RADIUS)
    j.check(sharp[0] > 200, f"the sharp disc shows red {sharp[0]:.1f} in the middle of the view")

    j.click(xsheet, cell(2))
    j.click(xsheet, "Effects")
    effects = next(g for g in j.current(xsheet).gadgets if g.kind == "list")
    # The focus effects are at the end of the list, below its view.
    j.click(xsheet, effects.rows[0])
    j.key(xsheet, "End")
    effects = next(g for g in j.current(xsheet).gadgets if g.kind == "list")
    j.popup_choose(xsheet, next(r for r in effects.rows if r.text == "Outline peel unfocus"),
                   "Paste to the X-sheet")
    j.idle()
    peeled = mean_colour(j.screenshot(player, "peel"), *middle)
    j.check(peeled[0] > 200, f"without a focus the peel changes the disc: red {peeled[0]:.1f}")

    properties = level_focus_typed(j, xsheet, table, cell, 1, 2)
    shown = mean_colour(j.screenshot(player, "peel_focus_2"), *middle)
    j.check(20 < shown[0] < sharp[0],
            f"at Focus 2 the middle of the view shows red {shown[0]:.1f}, not a feathered disc")

    # The red at the middle and at 0.6 and 1.3 disc radii out.
    for quality, profile in disc_red_profiles(j, player, RADIUS, (0.6, 1.3)).items():
        check_feathered_disc(j, quality, profile)
    j.close(properties)
    j.quit(main, answer="Don't save")
