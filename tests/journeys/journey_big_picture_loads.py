#!/usr/bin/env python3
"""Big picture loads: one 4000x3000 picture made by ImageMagick as PNG, TIFF, BMP and Targa,
each loaded alone with the x-sheet's "Load item" while the main window is pinged. The reading
fills the progress window's gauge; the store of the picture that follows (run-coding, packing,
encoding) runs in steps of its own, so pings are answered while the gauge stands full and the
progress window is still open. The longest answer of each load is logged, not bounded (the time
is the machine's). Each file becomes its item; a load stopped with the progress window's "Stop"
while the read picture is stored adds no item; the saved scene holds the four pictures.
"""
import glob
import os
import time

from steps import PROGRESS, Journey, list_rows, run

# Formats by the ImageMagick options, the output prefix and the file's name.
PICTURES = [([], "PNG24:", "big_png.png"), (["-compress", "LZW"], "TIFF:", "big_tiff.tif"),
            ([], "BMP3:", "big_bmp.bmp"), ([], "TGA:", "big_tga.tga")]


def gauge_full(shown):
    """True when the progress window's gauge shows the reading done."""
    progress = shown.find(PROGRESS)
    return progress is not None and any(
        g.kind == "gauge" and "full" in g.flags for g in progress.gadgets)


def pinged_while_loading(j):
    """Pings the main window until the progress window closes; answers the longest answer and
    the number of answers that came with the gauge full."""
    worst, full = 0.0, 0
    while True:
        shown, took = j.answered_ping()
        worst = max(worst, took)
        if shown.find(PROGRESS) is None:
            return worst, full
        full += gauge_full(shown)
        time.sleep(0.01)


with Journey("big_picture_loads") as j:
    main = j.first_start()
    _, xsheet = j.new_scene_xsheet(main, "big")
    source = os.path.join(j.folder, "source.png")
    # A photograph's worth of detail: few equal neighbours, so its stored form is big.
    run(["convert", "-seed", "7", "-size", "800x600", "plasma:", "-resize", "4000x3000!", "-depth", "8",
         "-alpha", "off", source])
    items = []
    for options, prefix, name in PICTURES:
        path = os.path.join(j.folder, name)
        run(["convert", source, *options, prefix + path])
        item = os.path.splitext(name)[0]
        answered = j.load_item(xsheet, path, wait=False)
        j.check(answered.find(PROGRESS) is not None,
                f"the program answered only after {name} was loaded: its windows "
                f"{[w.title for w in answered.windows]}")
        j.step(f"ping while {name} loads")
        worst, full = pinged_while_loading(j)
        print(f"the worst answer while {name} loaded took {worst * 1000:.0f} ms; "
              f"{full} answers with the gauge full", flush=True)
        # One step that stores the whole picture answers at most one ping with the gauge full.
        j.check(full >= 3, f"{name} was stored in one step: {full} answers with the gauge full")
        items = sorted(items + [item])
        shown = list_rows(j.idle(), xsheet)
        j.check(shown == items, f"after loading {name} the side list shows {shown}")
    j.screenshot(xsheet, "loaded")

    # Stopped while the read picture is stored: no item comes of it.
    png = os.path.join(j.folder, PICTURES[0][2])
    answered = j.load_item(xsheet, png, wait=False)
    j.check(answered.find(PROGRESS) is not None, "no progress window while the PNG loads")
    shown = j.wait_for("the reading done",
                       lambda m: m if gauge_full(m) or m.find(PROGRESS) is None else None,
                       timeout=120)
    progress = shown.find(PROGRESS)
    j.check(progress is not None, "the PNG was stored before a Stop could be clicked")
    j.click(progress, "Stop")
    j.wait_for("the progress window closed", lambda m: m.find(PROGRESS) is None, timeout=120)
    after = list_rows(j.idle(), xsheet)
    j.check(after == items, f"after the stopped load the side list shows {after}, not {items}")

    j.step("save the scene")
    j.click(xsheet, "Save")
    j.wait_for("the end of the save", lambda m: m.find(PROGRESS) is None, timeout=120)
    j.check(not j.current(xsheet).title.startswith("[*]"),
            f'the saved scene\'s window is titled "{j.map.get(xsheet.id).title}"')
    scenes = glob.glob(os.path.join(j.folder, "movies", "**", "*.ba"), recursive=True)
    biggest = max((os.path.getsize(p) for p in scenes), default=0)
    # Each picture stores at least a quarter of its raw size with this much detail.
    j.check(biggest > len(PICTURES) * 12_000_000,
            f"the saved scene file holds {biggest} bytes for {len(PICTURES)} big pictures")
