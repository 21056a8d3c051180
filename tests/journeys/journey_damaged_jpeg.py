#!/usr/bin/env python3
"""A JPEG file cut off part way (ImageMagick writes a whole one, the journey keeps its first 60
per cent): loaded as an item with the x-sheet's "Load item", the item holds what could be read
and the program tells that the file is damaged in a message window naming it; the whole file
loads with no message."""
import os
import re
import subprocess

from steps import Journey

with Journey("damaged_jpeg") as j:
    main = j.first_start()
    pictures = os.path.join(j.folder, "pictures")
    whole = os.path.join(pictures, "whole.jpg")
    cut = os.path.join(pictures, "cut.jpg")
    os.makedirs(pictures)
    subprocess.run(["convert", "-seed", "3", "-size", "320x240", "plasma:fractal", "-quality",
                    "90", f"jpeg:{whole}"], check=True, timeout=60)
    with open(whole, "rb") as f:
        data = f.read()
    with open(cut, "wb") as f:
        f.write(data[:len(data) * 6 // 10])

    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.load_item(xsheet, whole)
    j.check(not [w for w in j.idle().windows if w.title == "Attention!"],
            "a message came while the whole file was loaded")
    j.load_item(xsheet, cut)
    message = j.window("Attention!", timeout=30)
    text = j.current(message).message()
    # The path wraps where the window's width ends it: the name is looked for without spaces.
    j.check("cut.jpg" in text.replace(" ", "") and "is damaged" in text,
            f"the message after the cut-off file says {text!r}")
    j.click(message, "OK.")
    j.gone(message)
    rows = [r.text for g in j.current(xsheet).gadgets for r in g.rows]
    j.check("cut" in rows and "whole" in rows, f"the x-sheet lists the items {rows}")
    j.quit(main, answer="Don't save")
