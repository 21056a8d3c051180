#!/usr/bin/env python3
"""Big thumbnail: a scene whose one frame shows a 4000x3000 picture (a JPEG made by ImageMagick,
loaded with "Load item" and typed into the first cell). The pointer resting on that cell brings
the picture's tip: it shows at once with a white box, the picture is decoded in steps while pings
are answered (their number and the longest wait logged, not bounded), and the tip then shows the
picture (a region of many colours in a screenshot). The scene is saved with the x-sheet's
"Save". After the scene file is written, the scene list's picture of the scene is rendered from
the big picture; that runs in steps under the progress window, so pings are answered while it
runs (the longest answer is logged, not bounded). The stored picture is the picture's: decoded from
the movie's contents file by this journey, it looks like ImageMagick's reduction of the JPEG.
The other ways to the thumbnail render it in steps too, each answering pings meanwhile and
leaving the same picture: "Remake thumbnails" in the scene list (the contents file stays as it
was), "Save as" into the movie under a new name (the new scene's thumbnail is the first's), and
the save asked for when the changed scene's x-sheet window is to show a new scene ("Start new").
"""
import glob
import os
import re
import subprocess
import time

from picture_data import Damaged, expand, unpack_blocks
from steps import Journey, check_box_point, files_bytes, run, PROGRESS

WIDTH, HEIGHT = 64, 48  # the stored size of a 4:3 thumbnail
TIP_PIXELS = 2000  # pixels a tip changes at least (its preview box alone is some 190 x 140)
PICTURE_COLOURS = 1000  # the tip shows the picture: a photograph's colours, not a white box


def contents_files(j):
    """The movie's contents files (its object file in every version) with their bytes."""
    return files_bytes(p for p in glob.glob(os.path.join(j.folder, "movies", "*", "*"))
                       if not p.endswith((".ba", ".bb", ".bc")))


def scene_written(j):
    """True once the saved scene file, which holds the big picture, is in place (renamed over
    from the file written beside it)."""
    folder = os.path.join(j.folder, "movies", "*")
    return (not glob.glob(os.path.join(folder, "*.tmp*")) and
            any(os.path.getsize(p) > 5_000_000 for p in glob.glob(os.path.join(folder, "*.ba"))))


def thumbnails(data):
    """The 64 x 48 thumbnail records found in a contents file, as their bytes and their pixel
    words: a record is its 24-bit header word, then its stored picture words."""
    found = []
    for at in range(len(data) - 3):
        word = int.from_bytes(data[at:at + 3], "big")
        if word & 0xF80000 != 0x080000 or word & 0x40000 or (word >> 12) & 0x3F != HEIGHT - 1:
            continue
        count = (word & 0xFFF) + 1
        stored = data[at + 3:at + 3 + 4 * count]
        if len(stored) < 4 * count:
            continue
        words = [int.from_bytes(stored[i:i + 4], "big") for i in range(0, len(stored), 4)]
        try:
            found.append((data[at:at + 3 + 4 * count], expand(unpack_blocks(words), WIDTH, HEIGHT)))
        except (Damaged, IndexError):
            continue
    return found


def reference(j, picture):
    """ImageMagick's reduction of the picture to the thumbnail's size, as RGB triples."""
    rgb = subprocess.run(["convert", picture, "-resize", f"{WIDTH}x{HEIGHT}!", "-depth", "8", "rgb:-"],
                         capture_output=True, timeout=120, check=True).stdout
    return [tuple(rgb[i:i + 3]) for i in range(0, len(rgb), 3)]


def distance(pixels, expected):
    """The mean difference of a channel between the thumbnail and the reference."""
    total = 0
    for word, rgb in zip(pixels, expected):
        shown = ((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF)
        total += sum(abs(a - b) for a, b in zip(shown, rgb))
    return total / (3 * len(expected))


def tip_changes(j, window, before):
    """Where the window's pixels differ from the ones before the tip came: the pixels as
    (x, y, word)."""
    now = j.x.pixel_rows(window.id, window.width, window.height)
    return [(x, y, word) for y, (row, old) in enumerate(zip(now, before)) if row != old
            for x, (word, was) in enumerate(zip(row, old)) if word != was]


def answers_while_tip_comes(j, window, point, before):
    """Rests the pointer on the point and pings until the tip there shows the picture (before:
    the window's pixels without the tip); logs the answers given while the tip showed without
    its picture and the longest wait for an answer since the pointer came, and answers their
    number. An answer counts when the tip was seen without its picture before the ping and is
    still seen so after it: a look may fall while the tip is being painted, and a tip painted
    in one go is never seen so twice."""
    j._pointer_over(window, point)
    answers, worst, deadline = 0, 0.0, time.monotonic() + 60
    seen = False
    while True:
        _, took = j.answered_ping()
        worst = max(worst, took)
        changed = tip_changes(j, window, before)
        colours = len({word for _, _, word in changed})
        if len(changed) >= TIP_PIXELS:
            if colours > PICTURE_COLOURS:
                break
            answers += seen
            seen = True
        j._require(time.monotonic() < deadline, "the tip with the picture did not show in 60 s "
                   f"({len(changed)} pixels changed, {colours} colours among them)")
        time.sleep(0.01)
    print(f"{answers} answers while the tip came; the worst took {worst * 1000:.0f} ms", flush=True)
    return answers


def tip_colours(j, path, window, before):
    """The colours ImageMagick counts in the screenshot within the bounds of the pixels the tip
    changed."""
    changed = tip_changes(j, window, before)
    j._require(changed, "the tip is not up in the screenshot")
    x1, y1 = min(x for x, _, _ in changed), min(y for _, y, _ in changed)
    x2, y2 = max(x for x, _, _ in changed) + 1, max(y for _, y, _ in changed) + 1
    shown = subprocess.run(["convert", path, "-crop", f"{x2 - x1}x{y2 - y1}+{x1}+{y1}", "+repage",
                            "-format", "%k", "info:"], capture_output=True, text=True, timeout=60)
    j._require(shown.returncode == 0, f"convert failed: {shown.stderr.strip()}")
    return int(shown.stdout)


def answers_while_stepped(j, what):
    """Pings until the progress window of the steps just begun is gone; logs the answers given
    meanwhile and the longest wait for one, and answers their number."""
    answers, worst = 0, 0.0
    while True:
        shown, took = j.answered_ping()
        if shown.find(PROGRESS) is None:
            break
        answers += 1
        worst = max(worst, took)
        time.sleep(0.01)
    print(f"{answers} answers while {what}; the worst took {worst * 1000:.0f} ms", flush=True)
    return answers


with Journey("big_thumbnail") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "big")
    picture = os.path.join(j.folder, "backdrop.jpg")
    # A photograph's worth of detail: few equal neighbours, so its stored form is big.
    run(["convert", "-seed", "7", "-size", "800x600", "plasma:", "-resize", "4000x3000!",
         "-quality", "90", picture])
    j.load_exposed(xsheet, picture, frames=1)
    j.idle()

    j.step("rest the pointer on the picture's cell and ping until its tip shows the picture")
    xsheet = j.current(xsheet)
    table = next(g for g in xsheet.gadgets if g.kind == "gadget" and g.rect[0] > 0)
    cell = (table.rect[0] + 40, table.rect[1] + 35)
    before = j.x.pixel_rows(xsheet.id, xsheet.width, xsheet.height)
    answers = answers_while_tip_comes(j, xsheet, cell, before)
    j.check(answers >= 1, f"the tip showed the picture in one step: {answers} answers meanwhile")
    shot = j.screenshot(xsheet, "picture_tip")
    colours = tip_colours(j, shot, xsheet, before)
    j.check(colours > PICTURE_COLOURS, f"the tip shows {colours} colours, not the picture")
    j._pointer_over(xsheet, (table.rect[0] - 30, cell[1]))
    j.idle()

    j.step('click "Save" and ping until the scene and its thumbnail are done')
    point, _ = j._target(xsheet, "Save", None)
    j._pointer_over(xsheet, point)
    j.x.button(1, True)
    j.x.button(1, False)
    j.x.sync()
    written = None
    answers, worst = 0, 0.0
    while True:
        shown, took = j.answered_ping()
        if shown.find(PROGRESS) is None:
            break
        if written is None and scene_written(j):
            written = time.monotonic()
        elif written is not None:
            # The scene file is in place: the thumbnail is being rendered.
            answers += 1
            worst = max(worst, took)
        time.sleep(0.01)
    print(f"{answers} answers while the thumbnail was rendered; the worst took "
          f"{worst * 1000:.0f} ms", flush=True)
    j.check(answers >= 1, f"the thumbnail was rendered in one step: {answers} answers meanwhile")
    j.check(not j.current(xsheet).title.startswith("[*]"),
            f'the saved scene\'s window is titled "{j.map.get(xsheet.id).title}"')

    saved = contents_files(j)
    found = [t for data in saved.values() for t in thumbnails(data)]
    j.check(found, f"no thumbnail of {WIDTH}x{HEIGHT} in the contents files {sorted(saved)}")
    expected = reference(j, picture)
    off, record = min((distance(t, expected), raw) for raw, t in found)
    print(f"the thumbnail differs from ImageMagick's reduction by {off:.1f} a channel", flush=True)
    j.check(off < 12, f"the thumbnail is not the picture: it differs by {off:.1f} a channel")

    j.step("remake the thumbnails in steps")
    row = next(r for g in j.current(scenes).gadgets for r in g.rows if r.text == "big")
    j.popup_choose(scenes, row, "Remake thumbnails")
    answers = answers_while_stepped(j, "the thumbnails were remade")
    j.check(answers >= 1, f"the thumbnails were remade in one step: {answers} answers meanwhile")
    j.idle()
    j.check(contents_files(j) == saved, "the remade thumbnail differs from the one of the save: "
            f"the contents files {sorted(saved)} changed")

    j.step('"Save as" into the movie under a new name')
    j.click(xsheet, "Save as")
    picker = j.window(re.compile(r'^Save X-sheet to movie '), timeout=10)
    j.replace_text(picker, j.field_after(picker, "Name:"), "big copy")
    j.click(picker, "Create new")
    answers = answers_while_stepped(j, "the new scene's thumbnail was rendered")
    j.check(answers >= 1, f"the new scene's thumbnail was rendered in one step: {answers} answers")
    j.gone(picker)
    j.wait_for('the scene "big copy" listed', lambda m: any(
        r.text == "big copy" for g in m.get(scenes.id).gadgets for r in g.rows), timeout=10)
    copies = max(data.count(record) for data in contents_files(j).values())
    j.check(copies >= 2, f"the new scene has not the first scene's thumbnail ({copies} found)")

    j.step('change the copy and start a new scene in its window, saving the copy')
    table = next(g for g in j.current(xsheet).gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    j.type_text(xsheet, "backdrop\n" * 2)
    j.check(j.current(xsheet).title.startswith("[*]"), "typing into the copy did not change it")
    written = contents_files(j)
    j.click(xsheet, "Start new", "button")
    question = j.wait_for("the question about the changed scene", lambda m: next(
        (w for w in m.windows if w.gadget("Save", "button") and w.gadget("Continue", "button")),
        None), timeout=10)
    point, _ = j._target(question, "Save", "button")
    j._pointer_over(question, point)
    j.x.button(1, True)
    j.x.button(1, False)
    j.x.sync()
    answers = answers_while_stepped(j, "the saved copy's thumbnail was rendered")
    j.check(answers >= 1, f"the saved copy's thumbnail was rendered in one step: {answers} answers")
    j.wait_for("the new scene in the window", lambda m: m.get(xsheet.id) and
               m.get(xsheet.id).title.startswith('Unsaved scene "?"'), timeout=20)
    j.idle()
    j.check(contents_files(j) != written, "the copy's save left the contents files as they were")
    copies = max(data.count(record) for data in contents_files(j).values())
    j.check(copies >= 2, f"the saved copy has not the first scene's thumbnail ({copies} found)")
    j.click(scenes, check_box_point(j, scenes, "Thumbnails"))
    j.idle()
    j.screenshot(scenes, "scene_list")
