#!/usr/bin/env python3
"""Player: a scene whose x-sheet holds a picture level (three PNG files made by ImageMagick, red,
green and blue, exposed as a1 to a3) and a sound level (a WAV made by sox) opens in the player
with the x-sheet's "Play". Stepping back and forth moves the frame field and the picture; played
with "Play in cycle" on it comes round to the first frame again until "Stop"; the position
slider dragged to its ends scrubs to the first and the last frame. "To file" writes the frame on
screen as PNG (identify reads it) and as GIF (gifsicle reads its one image); AVI, a format that
writes scenes frame by frame and no picture, is not offered: the name is told as a type the
saver cannot recognize, and nothing is written."""
import os
import re
import subprocess

from steps import Journey, run

COLOURS = {1: (255, 0, 0), 2: (0, 255, 0), 3: (0, 0, 255)}


def frame_shown(j, player):
    """The player's frame field (the number left of "Final quality")."""
    window = j.map.get(player.id)
    quality = window.gadget("Final quality", "button")
    fields = [g for g in window.gadgets if g.kind == "input" and g.rect[2] <= quality.rect[0]
              and g.rect[1] < quality.rect[3] and quality.rect[1] < g.rect[3]]
    j.check(fields, "the player shows no frame field")
    return int(fields[0].text)


def view_colour(j, player, name):
    """The colour in the middle of the player's view, above the position slider."""
    slider = position_slider(j, player)
    shot = j.screenshot(player, name)
    x = (slider.rect[0] + slider.rect[2]) // 2
    y = slider.rect[1] // 2
    text = run(["convert", shot, "-format", f"%[fx:int(255*p{{{x},{y}}}.r)] "
                f"%[fx:int(255*p{{{x},{y}}}.g)] %[fx:int(255*p{{{x},{y}}}.b)]", "info:"])
    return tuple(int(v) for v in text.split())


def near(colour, wanted):
    return all(abs(a - b) <= 24 for a, b in zip(colour, wanted))


def position_slider(j, player):
    """The position slider: the widest scroller of the player, below its view."""
    window = j.map.get(player.id)
    return max((g for g in window.gadgets if g.kind == "scroller"),
               key=lambda g: g.rect[2] - g.rect[0])


_steady = []


def frame_steady(j, player):
    """Whether the frame field showed the same frame on the last three looks."""
    _steady.append(frame_shown(j, player))
    del _steady[:-3]
    return len(_steady) == 3 and len(set(_steady)) == 1


def frame_checked(j, player, frame, name):
    j.wait_for(f"frame {frame} in the frame field", lambda m: frame_shown(j, player) == frame,
               timeout=10)
    colour = view_colour(j, player, name)
    j.check(near(colour, COLOURS[frame]),
            f"frame {frame} shows the colour {colour}, not {COLOURS[frame]}")


def transport(j, player, text):
    """A transport button ("-" a frame back, "P" play, "S" stop, "+" a frame on): the button of
    the text on the row of "P" (the layer list's look buttons show "-" too)."""
    window = j.map.get(player.id)
    play = window.gadget("P", "button")
    j.check(play is not None, "the player shows no transport buttons")
    button = next((g for g in window.gadgets if g.kind == "button" and g.text == text and
                   g.rect[1] == play.rect[1]), None)
    j.check(button is not None, f'the player shows no transport button "{text}"')
    j.click(player, button)


with Journey("player") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")

    pictures = os.path.join(j.folder, "pictures")
    os.makedirs(pictures)
    for frame, name in ((1, "a1"), (2, "a2"), (3, "a3")):
        r, g, b = COLOURS[frame]
        run(["convert", "-size", "64x48", f"xc:rgb({r},{g},{b})",
             os.path.join(pictures, f"{name}.png")])
    wav = os.path.join(j.folder, "tone.wav")
    run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "1", "sine", "440",
         "vol", "0.5"])
    for name in ("a1.png", "a2.png", "a3.png"):
        j.load_item(xsheet, os.path.join(pictures, name))
    j.load_item(xsheet, wav)
    items = [r.text for g in j.current(xsheet).gadgets for r in g.rows]
    j.check(all(n in items for n in ("a1", "a2", "a3", "tone")), f"the side list shows {items}")
    # The cursor to A1 (a click near the table's top left), the pictures typed down column A,
    # the sound down column B.
    table = next(g for g in j.map.get(xsheet.id).gadgets if g.kind == "gadget" and g.rect[0] > 0)
    a1 = (table.rect[0] + 40, table.rect[1] + 35)
    j.click(xsheet, a1)
    for name in ("a1", "a2", "a3"):
        j.type_text(xsheet, name + "\n")
    j.key(xsheet, "Escape")
    j.click(xsheet, a1)
    j.key(xsheet, "Right")
    for _ in range(3):
        j.type_text(xsheet, "tone\n")
    j.key(xsheet, "Escape")
    j.screenshot(xsheet, "exposed")

    j.click(xsheet, "Play")
    player = j.window(re.compile(r'^Playback: scene "shot-1"'), timeout=10)
    j.screenshot(player, "opened")

    # Step: "-" one frame back, "+" one on.
    start = frame_shown(j, player)
    j.check(start in COLOURS, f"the player opened on frame {start}")
    if start == 1:
        transport(j, player, "+")
        start = 2
        frame_checked(j, player, 2, "stepped_on")
    transport(j, player, "-")
    frame_checked(j, player, start - 1, "stepped_back")
    transport(j, player, "+")
    frame_checked(j, player, start, "stepped_on_again")

    # Loop: with "Play in cycle" the playback comes round to the first frame until "Stop".
    cycle = j.map.get(player.id).gadget("Play in cycle", "check")
    if "on" not in cycle.flags:
        j.click(player, (cycle.rect[0] + 8, (cycle.rect[1] + cycle.rect[3]) // 2))
    j.check("on" in j.current(player).gadget("Play in cycle", "check").flags,
            '"Play in cycle" is not on')
    transport(j, player, "P")
    seen = []

    def came_round(m):
        frame = frame_shown(j, player)
        if not seen or seen[-1] != frame:
            seen.append(frame)
        return len(seen) >= 5 and any(b < a for a, b in zip(seen, seen[1:]))

    j.wait_for("the playback to come round to its start", came_round, timeout=30)
    transport(j, player, "S")
    j.check(set(seen) == {1, 2, 3}, f"the playback showed the frames {seen}")
    # The playback stops wherever it is; the scrub starts on the knob, which stands in the middle
    # of the slider on the middle frame.
    j.wait_for("the playback to stop", lambda m: frame_steady(j, player), timeout=10)
    while frame_shown(j, player) != 2:
        transport(j, player, "+" if frame_shown(j, player) < 2 else "-")
        j.wait_for("the frame to follow the step", lambda m: frame_steady(j, player), timeout=10)
    frame_checked(j, player, 2, "stopped")

    # Scrub: the pointer held on the slider and dragged along it to its left end, then to its
    # right end; the frame follows the pointer.
    slider = position_slider(j, player)
    x1, y1, x2, y2 = slider.rect
    middle = (y1 + y2) // 2

    def scrub(start, end):
        j.press(player, (start, middle))
        for k in range(1, 5):
            j.drag_to(player, (start + (end - start) * k // 4, middle))
        j.release(player)

    scrub((x1 + x2) // 2, x1 + 8)
    frame_checked(j, player, 1, "scrubbed_to_start")
    scrub(x1 + 8, x2 - 8)
    frame_checked(j, player, 3, "scrubbed_to_end")
    scrub(x2 - 8, x1 + 8)
    frame_checked(j, player, 1, "scrubbed_back")

    # To file: the frame on screen (frame 1, red) as PNG and as GIF.
    frames = os.path.join(j.folder, "frames")
    os.makedirs(frames)
    png = os.path.join(frames, "f1.png")
    j.frame_to_file(player, png)
    j.wait_for("the PNG file", lambda m: os.path.exists(png), timeout=10)
    shown = run(["identify", "-format", "%m %w %h", png]).split()
    j.check(shown[0] == "PNG" and int(shown[1]) > 0 and int(shown[2]) > 0,
            f"identify reads {png} as {shown}")
    middle_colour = run(["convert", png, "-gravity", "center", "-crop", "1x1+0+0", "-format",
                         "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:"])
    j.check(near(tuple(int(v) for v in middle_colour.split()), COLOURS[1]),
            f"the PNG's middle is {middle_colour}, not the red of frame 1")
    gif = os.path.join(frames, "f1.gif")
    j.frame_to_file(player, gif)
    j.wait_for("the GIF file", lambda m: os.path.exists(gif), timeout=10)
    info = subprocess.run(["gifsicle", "--info", gif], capture_output=True, text=True)
    j.check(info.returncode == 0 and "1 image" in info.stdout,
            f"gifsicle does not read one image from {gif}: {info.stdout}{info.stderr}")

    avi = os.path.join(frames, "f1.avi")
    j.frame_to_file(player, avi)
    told = j.window("Attention!", timeout=10)
    j.check("Cannot recognize the file type" in told.message(),
            f"the AVI name is told as {told.message()!r}")
    j.click(told, "OK.")
    j.gone(told)
    j.check(sorted(os.listdir(frames)) == ["f1.gif", "f1.png"],
            f"the frames folder holds {sorted(os.listdir(frames))}")

    j.click(player, "Close", "button")
    j.gone(player)
    j.quit(main, answer="Don't save")
