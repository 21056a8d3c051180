#!/usr/bin/env python3
"""Big items: a five-minute stereo WAV made by sox, a 4000x3000 JPEG and a 1920x1080 PNG made by
ImageMagick, each loaded alone with the x-sheet's "Load item" (the file's row double-clicked in
the selector), load in steps while the program goes on answering: the map written at the ping
after the double click shows the progress window with the item not yet in the side list;
then the item is listed. The same sound loaded again gets a name of its own ("long_1"), and a
load stopped with the progress window's "Stop" adds no item. The JPEG chosen as the model sheet
with the level window's "From file" loads in steps too, and then shows ("Model sheet:" ticked);
the level window closed while another model sheet loads takes that load with it. While the
JPEG loads and is stored the main window is pinged and the longest answer logged: its decoding,
run-coding, packing and encoding all run in steps.
"""
import os
import re

from steps import PROGRESS, Journey, list_rows, run



def worst_answer_while(j, busy):
    """Pings the main window while busy(map) holds; answers the longest time an answer took."""
    worst = 0.0
    while True:
        shown, took = j.answered_ping()
        worst = max(worst, took)
        if not busy(shown):
            return worst


def loads_in_steps(j, xsheet, path, item, before, answering=False):
    """The file loads while the program answers, and ends as the item; the side list then holds
    the items before and the new one. With answering, the main window is pinged until the load
    ends, and the longest answer is logged."""
    answered = j.load_item(xsheet, path, wait=False)
    name = os.path.basename(path)
    j.check(answered.find(PROGRESS) is not None and item not in list_rows(answered, xsheet),
            f"the program answered only after {name} was loaded: its windows "
            f"{[w.title for w in answered.windows]}, the items {list_rows(answered, xsheet)}")
    if answering:
        j.step(f"ping while {name} loads")
        worst = worst_answer_while(j, lambda m: m.find(PROGRESS) is not None)
        # The time is the machine's: it shows in the log and is not checked.
        print(f"the worst answer while {name} loaded took {worst * 1000:.0f} ms", flush=True)
    j.wait_for(f"the end of the load of {name}", lambda m: m.find(PROGRESS) is None, timeout=120)
    items = list_rows(j.idle(), xsheet)
    j.check(items == sorted(before + [item]), f"after loading {name} the side list shows {items}")
    return items


with Journey("big_items") as j:
    main = j.first_start()
    _, xsheet = j.new_scene_xsheet(main, "big")

    sound = os.path.join(j.folder, "long.wav")
    run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", sound, "synth", "300", "sine", "440",
         "sine", "660", "vol", "0.5"])
    picture = os.path.join(j.folder, "backdrop.jpg")
    # A photograph's worth of detail: few equal neighbours, so its stored form is big.
    run(["convert", "-size", "800x600", "plasma:", "-resize", "4000x3000!", "-quality", "90",
         picture])
    drawing = os.path.join(j.folder, "drawing.png")
    run(["convert", "-size", "1920x1080", "plasma:", "-depth", "8", drawing])

    items = loads_in_steps(j, xsheet, sound, "long", [])
    items = loads_in_steps(j, xsheet, picture, "backdrop", items, answering=True)
    items = loads_in_steps(j, xsheet, drawing, "drawing", items)
    items = loads_in_steps(j, xsheet, sound, "long_1", items)
    j.screenshot(xsheet, "loaded")

    # Stopped part way, the load makes no item.
    answered = j.load_item(xsheet, sound, wait=False)
    progress = answered.find(PROGRESS)
    j.check(progress is not None, "no progress window while the sound loads")
    j.click(progress, "Stop")
    j.wait_for("the progress window closed", lambda m: m.find(PROGRESS) is None, timeout=120)
    after = list_rows(j.idle(), xsheet)
    j.check(after == items, f"after the stopped load the side list shows {after}, not {items}")
    j.screenshot(xsheet, "stopped")

    # The picture as the model sheet of the level window opened on it.
    row = next(r for g in j.current(xsheet).gadgets for r in g.rows if r.text == "backdrop")
    j.click(xsheet, row)
    j.click(xsheet, "Edit")
    level = j.window(re.compile("^Record"), timeout=10)
    # The picture is decoded for the canvas in steps, under a progress window of its own.
    j.wait_for("the canvas loaded", lambda m: m.find(PROGRESS) is None, timeout=120)
    j.check("on" not in j.current(level).gadget("Model sheet:", "check").flags,
            "the model sheet shows before one was loaded")
    j.click(level, "From file")
    selector = j.window("Load model sheet from file", timeout=10)
    j.replace_text(selector, j.field_after(selector, "Path:"), j.folder + "\n")
    rows = {r.text: r for g in j.map.get(selector.id).gadgets for r in g.rows}
    answered = j.choose_row(selector, rows["backdrop.jpg"], level)
    j.check(answered.find(PROGRESS) is not None and
            "on" not in answered.get(level.id).gadget("Model sheet:", "check").flags,
            "the program answered only after the model sheet was loaded: its windows "
            f"{[w.title for w in answered.windows]}")
    j.wait_for("the end of the model sheet's load", lambda m: m.find(PROGRESS) is None,
               timeout=120)
    j.check("on" in j.current(level).gadget("Model sheet:", "check").flags,
            "the loaded model sheet is not shown")
    j.screenshot(level, "model_sheet")

    # The level window closed while a model sheet loads: the load ends with it.
    j.click(level, "From file")
    selector = j.window("Load model sheet from file", timeout=10)
    rows = {r.text: r for g in j.map.get(selector.id).gadgets for r in g.rows}
    answered = j.choose_row(selector, rows["backdrop.jpg"], level)
    j.check(answered.find(PROGRESS) is not None, "no progress window while the model sheet loads")
    j.click(level, "Close", "button")
    j.wait_for("the level window and the progress window closed",
               lambda m: m.get(level.id) is None and m.find(PROGRESS) is None, timeout=120)
    j.screenshot(xsheet, "level_closed")
