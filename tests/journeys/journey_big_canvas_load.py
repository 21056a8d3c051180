#!/usr/bin/env python3
"""Big canvas load: a 4000x3000 picture made by ImageMagick as PNG, loaded with "Load item", is
opened on the canvas with the x-sheet's "Edit". Its decode runs in steps under a progress window
while the main window is pinged: pings are answered while the progress window shows (their
number and the longest wait are logged, not bounded), and the canvas then shows the picture: the
picture's box on the canvas view looks like ImageMagick's reduction of the file to that box.
Opened again, a "Stop" in the progress window leaves the window without the picture (the canvas
shows the blank paper of no item) and the saved scene unchanged; the item chosen again in the level window's
list comes back whole. A 4000x3000 picture made with "Create..." is set up while pings are
answered too (the answers and the longest wait are logged).
"""
import os
import re
import subprocess
import time

from steps import PROGRESS, Journey, run

WIDTH, HEIGHT = 4000, 3000


def pinged_until(j, done, what):
    """Pings the main window until done(map) holds; logs the answers given while the progress
    window showed and the longest wait for an answer, and answers the number of the former."""
    answers, worst, deadline = 0, 0.0, time.monotonic() + 120
    while True:
        shown, took = j.answered_ping()
        worst = max(worst, took)
        if done(shown):
            break
        answers += shown.find(PROGRESS) is not None
        j._require(time.monotonic() < deadline, f"{what} did not end within 120 s")
        time.sleep(0.01)
    print(f"{answers} answers with the progress window open while {what}; the worst wait took "
          f"{worst * 1000:.0f} ms", flush=True)
    return answers


def pinged_through_steps(j, window, what):
    """Pings until a progress window has come and gone with the window open (logged as
    pinged_until logs); answers the answers given while it showed."""
    seen = []

    def done(shown):
        if shown.find(PROGRESS) is not None:
            seen.append(True)
            return False
        return bool(seen) and window(shown) is not None

    return pinged_until(j, done, what)


def canvas_box(j, window, name):
    """The canvas view of a screenshot of the level window (its largest plain gadget): the
    screenshot's path and the box in it that differs from the view's background (the colour of
    its corner inside its frame), or None when the view shows nothing but its background."""
    png = j.screenshot(window, name)
    view = max((g for g in j.map.get(window.id).gadgets if g.kind == "gadget"),
               key=lambda g: (g.rect[2] - g.rect[0]) * (g.rect[3] - g.rect[1]))
    # Inside the view's frame.
    x1, y1, x2, y2 = view.rect[0] + 3, view.rect[1] + 3, view.rect[2] - 3, view.rect[3] - 3
    width = x2 - x1
    rgb = subprocess.run(["convert", png, "-crop", f"{width}x{y2 - y1}+{x1}+{y1}", "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, timeout=60, check=True).stdout
    corner = rgb[0:3]
    shown = [i // 3 for i in range(0, len(rgb), 3) if rgb[i:i + 3] != corner]
    if len(shown) < 1000:
        return png, None
    xs = [i % width for i in shown]
    ys = [i // width for i in shown]
    return png, (x1 + min(xs), y1 + min(ys), x1 + max(xs) + 1, y1 + max(ys) + 1)


def difference(j, png, box, picture):
    """The mean difference of a channel between the box of the screenshot and ImageMagick's
    reduction of the picture file to the box's size."""
    bx1, by1, bx2, by2 = box
    size = f"{bx2 - bx1}x{by2 - by1}"
    shown = subprocess.run(["convert", png, "-crop", f"{size}+{bx1}+{by1}", "+repage", "-depth", "8",
                            "rgb:-"], capture_output=True, timeout=60, check=True).stdout
    expected = subprocess.run(["convert", picture, "-resize", f"{size}!", "-depth", "8", "rgb:-"],
                              capture_output=True, timeout=120, check=True).stdout
    j._require(len(shown) == len(expected), f"the crop {size} and the reduction differ in size")
    return sum(abs(a - b) for a, b in zip(shown, expected)) / len(expected)


def colour_count(png, box):
    """The colours ImageMagick counts in the box of the screenshot."""
    bx1, by1, bx2, by2 = box
    counted = subprocess.run(["convert", png, "-crop", f"{bx2 - bx1}x{by2 - by1}+{bx1}+{by1}", "+repage",
                              "-format", "%k", "info:"], capture_output=True, text=True, timeout=60,
                             check=True)
    return int(counted.stdout)


def shows_picture(j, level, name, picture):
    png, box = canvas_box(j, level, name)
    j.check(box is not None, f"the canvas in {png} shows no picture")
    bx1, by1, bx2, by2 = box
    j.check(abs((bx2 - bx1) * HEIGHT - (by2 - by1) * WIDTH) < 4 * WIDTH,
            f"the picture's box {box} on the canvas is not 4:3")
    off = difference(j, png, box, picture)
    print(f"the canvas differs from ImageMagick's reduction by {off:.1f} a channel", flush=True)
    j.check(off < 12, f"the canvas in {png} is not the picture: it differs by {off:.1f} a channel")


with Journey("big_canvas_load") as j:
    main = j.first_start()
    _, xsheet = j.new_scene_xsheet(main, "big")
    picture = os.path.join(j.folder, "backdrop.png")
    # A photograph's worth of detail: few equal neighbours, so its stored form is big.
    run(["convert", "-seed", "7", "-size", "800x600", "plasma:", "-resize", f"{WIDTH}x{HEIGHT}!",
         "-depth", "8", "-alpha", "off", picture])
    j.load_item(xsheet, picture)

    j.step('choose the picture and click "Edit", pinging until the canvas is loaded')
    row = next(r for g in j.current(xsheet).gadgets for r in g.rows if r.text == "backdrop")
    j.click(xsheet, row)
    j.click_unwaited(xsheet, "Edit")
    titles = re.compile(r"^(Record|Paint): ")
    answers = pinged_through_steps(j, lambda m: m.find(titles), "the picture was decoded for the canvas")
    j.check(answers >= 1, f"the canvas was loaded in one step: {answers} answers meanwhile")
    level = j.window(titles)
    shows_picture(j, level, "loaded", picture)

    j.step("save the scene, then open the picture again and stop its load")
    j.click(xsheet, "Save")
    j.wait_for("the end of the save", lambda m: m.find(PROGRESS) is None, timeout=120)
    j.check(not j.current(xsheet).title.startswith("[*]"), "the scene is not saved")
    j.close(level)
    j.click(xsheet, row)
    j.click_unwaited(xsheet, "Edit")
    shown = j.wait_for("the progress window of the canvas load",
                       lambda m: m if m.find(PROGRESS) is not None else None, timeout=60)
    j.click(shown.find(PROGRESS), "Stop")
    j.wait_for("the progress window closed", lambda m: m.find(PROGRESS) is None, timeout=60)
    level = j.window(titles)
    png, box = canvas_box(j, level, "stopped")
    colours = box and colour_count(png, box)
    j.check(not box or colours == 1, f"after the Stop the canvas in {png} shows {colours} colours "
            f"in {box}, not the blank paper of no item")
    j.check(not j.current(xsheet).title.startswith("[*]"),
            f'the stopped load changed the scene: "{j.map.get(xsheet.id).title}"')

    j.step("choose the picture in the level window's list: it loads whole again")
    listed = next(r for g in j.current(level).gadgets for r in g.rows if r.text == "backdrop")
    j.click_unwaited(level, listed)
    answers = pinged_through_steps(j, lambda m: m.get(level.id), "the picture was decoded again")
    j.check(answers >= 1, f"the canvas was loaded again in one step: {answers} answers meanwhile")
    shows_picture(j, level, "again", picture)

    j.step('"Create..." a 4000x3000 picture, pinging while it is set up')
    j.click(level, "Create...")
    dialog = j.window("Create new picture", timeout=10)
    j.replace_text(dialog, j.field_after(dialog, "Width:"), f"{WIDTH}\n")
    j.replace_text(dialog, j.field_after(dialog, "Height:"), f"{HEIGHT}\n")
    j.replace_text(dialog, j.field_after(dialog, "Item:"), "fresh")
    j.idle()
    j.check(j.field_after(j.current(dialog), "Width:").text == str(WIDTH) and
            j.field_after(j.current(dialog), "Height:").text == str(HEIGHT),
            "the dialog does not take the size 4000x3000")
    j.click_unwaited(dialog, "Create", "button")
    pinged_until(j, lambda m: any(r.text == "fresh" for g in m.get(level.id).gadgets for r in g.rows)
                 and m.find(PROGRESS) is None, "the new picture was set up")
    j.idle()
    j.check("Resolution: 4000x3000" in " ".join(j.current(level).texts()),
            "the canvas is not the new picture's 4000x3000")
    j.screenshot(level, "created")
