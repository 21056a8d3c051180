#!/usr/bin/env python3
"""Render block: three drawings (PNG files made by ImageMagick: a red, a green and a blue disc on
white) exposed four frames each down column A and a sox tone down column B, twelve frames at the
scene's 25 frames a second. A block dragged over A5 to A8 rendered with the x-sheet's render-file
dialog (Ctrl and a click on "Save") as BMP with the soundtrack writes those four frames alone,
a0000005 to a0000008, each the green drawing, and a soundtrack as long as four frames (soxi);
the whole x-sheet rendered as TGA writes twelve frames, the drawings in their order, with a
soundtrack as long as the twelve frames."""
import glob
import os
import subprocess

from steps import Journey, colour_at_middle

RATE = 25
COLOURS = {"a1": (255, 0, 0), "a2": (0, 128, 0), "a3": (0, 0, 255)}


def render(j, xsheet, folder, kind=None):
    """The render-file dialog with the folder typed, the soundtrack on and the kind chosen."""
    j.click(xsheet, "Save", "button", held=("ctrl",))
    dialog = j.window("Render file", timeout=10)
    j.replace_text(dialog, j.field_after(dialog, "Folder:"), folder)
    box = j.current(dialog).gadget("With soundtrack", "check")
    if "on" not in box.flags:
        j.click(dialog, (box.rect[0] + 8, (box.rect[1] + box.rect[3]) // 2))  # a check box answers on its box
    if kind:
        j.choose(dialog, "BMP sequence (BTX)", kind)
    j.click(dialog, "Save")
    j.gone(dialog)
    sound = os.path.join(folder, "sndtrack.wav")
    j.wait_for("the soundtrack after the frames", lambda m: os.path.exists(sound), timeout=60)
    j.idle()
    return sound


def near(colour, wanted):
    return all(abs(a - b) <= 24 for a, b in zip(colour, wanted))


def sound_seconds(j, sound):
    shown = subprocess.run(["soxi", "-D", sound], capture_output=True, text=True)
    j.check(shown.returncode == 0, f"soxi does not read {sound}: {shown.stderr}")
    return float(shown.stdout)


with Journey("render_block") as j:
    main = j.first_start()
    _, xsheet = j.new_scene_xsheet(main, "shot-1")
    a1 = j.discs_and_tone(xsheet, COLOURS)

    # The block: the pointer held on A5 and dragged down to A8 (the table's rows are 21 pixels
    # high in the default theme).
    row = 21
    j.press(xsheet, (a1[0], a1[1] + 4 * row))
    j.drag_to(xsheet, (a1[0], a1[1] + 5 * row))
    j.drag_to(xsheet, (a1[0], a1[1] + 7 * row))
    j.release(xsheet)
    j.screenshot(xsheet, "block")
    block = os.path.join(j.folder, "block")
    sound = render(j, xsheet, block)
    frames = sorted(os.path.basename(p) for p in glob.glob(os.path.join(block, "*.bmp")))
    j.check(frames == [f"a{n:07d}.bmp" for n in range(5, 9)], f"the block rendered {frames}")
    for frame in frames:
        colour = colour_at_middle(os.path.join(block, frame))
        j.check(near(colour, COLOURS["a2"]), f"{frame} shows {colour}, not the green drawing")
    seconds = sound_seconds(j, sound)
    j.check(abs(seconds - 4 / RATE) < 0.5 / RATE,
            f"the block's soundtrack lasts {seconds} s, not the {4 / RATE} s of four frames")

    # A click on one cell leaves no block: the whole x-sheet is rendered.
    j.click(xsheet, a1)
    whole = os.path.join(j.folder, "whole")
    sound = render(j, xsheet, whole, "TGA sequence (TTX)")
    frames = sorted(glob.glob(os.path.join(whole, "*.tga")))
    j.check([os.path.basename(p) for p in frames] == [f"a{n:07d}.tga" for n in range(1, 13)],
            f"the x-sheet rendered {[os.path.basename(p) for p in frames]}")
    for number, frame in enumerate(frames):
        wanted = COLOURS[f"a{number // 4 + 1}"]
        colour = colour_at_middle(frame)
        j.check(near(colour, wanted), f"{os.path.basename(frame)} shows {colour}, not {wanted}")
    seconds = sound_seconds(j, sound)
    j.check(abs(seconds - 12 / RATE) < 0.5 / RATE,
            f"the soundtrack lasts {seconds} s, not the {12 / RATE} s of twelve frames")
    j.quit(main, answer="Don't save")
