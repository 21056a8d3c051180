#!/usr/bin/env python3
"""Capturing from the x-sheet's Record: the capture-card layer's test device (a moving test
pattern, offered because TAMLO_TEST_CAPTURE_DEVICE asks for it) is the input; with "Running
picture", onion skin and "Exposure sheet mode" on, three captures (the capture key, then the
next-capture keys Space and Insert, each once the one before has landed; a key pressed again
within 300 ms counts as a repeat, which starts no capture) make the items a1, a2 and a3 of the
level and expose them in frames 1 to 3 of the x-sheet. The live picture shows the pattern (bars
of several colours) and moves; each captured picture's thumbnail shows the pattern's bars at their
greys, read from the screenshot. The x-sheet prints the three items; played, the player shows the
bars, and so do the frame it writes "To file" as PNG, the frame it prints (rendered by
Ghostscript) and every frame of the scene rendered to a TGA sequence, read by ImageMagick."""
import glob
import os
import re
import subprocess

from steps import (BAR_LUMAS, PROGRESS, Journey, check_box_point, item_strip, largest_view,
                   strip_rows)

os.environ["TAMLO_TEST_CAPTURE_DEVICE"] = "1"


def strip_row_height(ui_map, level):
    return min((r.rect[3] - r.rect[1] for r in item_strip(ui_map, level).rows), default=0)


def thumbnail_rect(row):
    """Most of a thumbnail row's picture, which sits in the left part of the row, at the shape of
    the picture's field (4:3, which the row's height gives about 105 pixels across)."""
    x1, y1, x2, y2 = row.rect
    w, h = x2 - x1, y2 - y1
    return x1 + w * 8 // 100, y1 + h // 4, x1 + w * 45 // 100, y2 - h // 4


def bar_levels(j, picture, rect=None):
    """The bar lumas that at least 20 grey pixels of the rect (of the whole picture without one)
    show (within 10)."""
    data = area_signature(j, picture, rect) if rect else area_crop(j, picture, None, "rgb:-")
    counts = {}
    for i in range(0, len(data) - 2, 3):
        r, g, b = data[i], data[i + 1], data[i + 2]
        if max(r, g, b) - min(r, g, b) > 6:
            continue
        for luma in BAR_LUMAS:
            if abs(g - luma) <= 10:
                counts[luma] = counts.get(luma, 0) + 1
    return sorted(luma for luma, n in counts.items() if n >= 20)


def drawing_shown(levels):
    """The bars scroll, so the darkest may lie cut at an edge; four of the pattern's greys down to
    a mid grey show the captured picture, not white paper."""
    return len(levels) >= 4 and min(levels) <= 145


def player_view(j, player):
    """The player's view: right of the layer list, above the position slider (the widest
    scroller), as wide as the slider with its button."""
    window = j.current(player)
    slider = max((g for g in window.gadgets if g.kind == "scroller"),
                 key=lambda g: g.rect[2] - g.rect[0])
    top = window.gadget("", "list").rect[1]
    return slider.rect[0], top, window.gadget("Close", "button").rect[2], slider.rect[1]


def printed_page(j, job):
    """The first page of a print job, rendered by Ghostscript in greys."""
    page = os.path.join(j.folder, "printed.png")
    result = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray",
                             "-r36", "-dLastPage=1", "-o", page, job], capture_output=True,
                            text=True, timeout=120)
    j.check(result.returncode == 0 and os.path.exists(page),
            f"Ghostscript fails on the job: {(result.stdout + result.stderr)[:500]}")
    return page


def area_crop(j, picture, rect, *operations):
    """ImageMagick's answer for the rect of the picture (all of it without a rect)."""
    crop = []
    if rect:
        x1, y1, x2, y2 = rect
        crop = ["-crop", f"{x2 - x1}x{y2 - y1}+{x1}+{y1}", "+repage"]
    result = subprocess.run(["convert", picture, *crop, *operations], capture_output=True,
                            timeout=60)
    j.check(result.returncode == 0, f"convert failed: {result.stderr.decode().strip()}")
    return result.stdout


def area_colours(j, png, rect):
    """The number of distinct colours of the rect (window coordinates) of the screenshot."""
    return int(area_crop(j, png, rect, "-format", "%k", "info:"))


def area_signature(j, png, rect):
    """The rect's pixels, as raw RGB bytes."""
    return area_crop(j, png, rect, "rgb:-")


with Journey("capture") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    level = j.record_window(xsheet)
    j.click(level, check_box_point(j, level, "Running picture"))
    j.click(level, check_box_point(j, level, "Onion:"))
    j.click(level, check_box_point(j, level, "Exposure sheet mode"))
    view = largest_view(j.current(level))
    first = j.screenshot(level, "live")
    j.check(area_colours(j, first, view.rect) >= 6, "the live picture shows no test pattern")
    pattern = area_signature(j, first, view.rect)
    for attempt in range(50):
        later = j.screenshot(level, "live_later")
        if area_signature(j, later, view.rect) != pattern:
            break
    j.check(area_signature(j, later, view.rect) != pattern, "the live picture does not move")

    for key, name in (("Return", "a1"), ("space", "a2"), ("Insert", "a3")):
        j.key(level, key)
        j.wait_for(f"the captured item {name}", lambda m: name in strip_rows(m, level),
                   timeout=30)
    j.check(strip_rows(j.map, level) == ["a1", "a2", "a3"],
            f"the level holds the items {strip_rows(j.map, level)}")
    j.screenshot(level, "captured")

    j.click(level, check_box_point(j, level, "Thumbnails"))
    j.wait_for("the thumbnail rows", lambda m: strip_row_height(m, level) >= 40, timeout=10)
    shot = j.screenshot(level, "thumbnails")
    j.current(level)
    for row in item_strip(j.map, level).rows:
        levels = bar_levels(j, shot, thumbnail_rect(row))
        j.check(drawing_shown(levels),
                f"the thumbnail of {row.text} shows the bars' greys {levels}, not the test pattern's")

    j.click(level, "Close", "button")
    j.gone(level)
    j.choose(xsheet, "Print", "50 rows/page")
    job = os.path.join(j.folder, "xsheet.ps")
    j.print_to_file(job, rows=50)
    pages, text = j.check_postscript(job, "Tamlo exposure sheet")
    rows = {line.split()[0]: line.split()[1:] for line in text.splitlines() if line.split()}
    for frame, name in (("1", "a1"), ("2", "a2"), ("3", "a3")):
        j.check(name in rows.get(frame, []),
                f"frame {frame} of the x-sheet prints {rows.get(frame)}, not {name}")

    # Played, the frame on screen written "To file" and printed, and the scene rendered to a TGA
    # sequence: each shows the captured bars, as the thumbnails do.
    j.click(xsheet, "Play")
    player = j.window(re.compile(r'^Playback: scene "shot-1"'), timeout=10)
    shot = j.screenshot(player, "played")
    levels = bar_levels(j, shot, player_view(j, player))
    j.check(drawing_shown(levels),
            f"the player shows the bars' greys {levels}, not the captured picture")
    frames = os.path.join(j.folder, "frames")
    os.makedirs(frames)
    png = os.path.join(frames, "shown.png")
    j.frame_to_file(player, png)
    j.wait_for("the PNG file", lambda m: os.path.exists(png), timeout=10)
    j.idle()
    levels = bar_levels(j, png)
    j.check(drawing_shown(levels), f"the frame written to file shows the bars' greys {levels}")
    job = os.path.join(j.folder, "frame.ps")
    j.click(player, "Print", "button")
    j.print_to_file(job)
    levels = bar_levels(j, printed_page(j, job))
    j.check(drawing_shown(levels), f"the printed frame shows the bars' greys {levels}")
    j.click(player, "Close", "button")
    j.gone(player)

    rendered = os.path.join(j.folder, "rendered")
    j.click(xsheet, "Save", "button", held=("ctrl",))
    dialog = j.window("Render file", timeout=10)
    j.replace_text(dialog, j.field_after(dialog, "Folder:"), rendered)
    j.choose(dialog, "BMP sequence (BTX)", "TGA sequence (TTX)")
    j.click(dialog, "Save")
    j.gone(dialog)
    j.wait_for("the TGA list", lambda m: glob.glob(os.path.join(rendered, "*.ttx")), timeout=30)
    # The list is written at once, the frames in the background, each whole under its name.
    j.wait_for("the three TGA frames",
               lambda m: len(glob.glob(os.path.join(rendered, "*.tga"))) >= 3, timeout=60)
    j.wait_for("the end of the render", lambda m: m.find(PROGRESS) is None, timeout=60)
    tgas = sorted(glob.glob(os.path.join(rendered, "*.tga")))
    j.check(len(tgas) == 3, f"the render wrote the frames {tgas}")
    for tga in tgas:
        levels = bar_levels(j, tga)
        j.check(drawing_shown(levels),
                f"the rendered {os.path.basename(tga)} shows the bars' greys {levels}")
    j.quit(main, answer="Don't save")
