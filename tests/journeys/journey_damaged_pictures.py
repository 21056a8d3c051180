#!/usr/bin/env python3
"""Picture files cut off part way (ImageMagick writes a whole one of each kind, the journey keeps
its first 60 per cent): loaded as items with the x-sheet's "Load item", each cut-off file gives
an item with what could be read, and the program tells that the file is damaged in a message
window naming it; the whole files load with no message. A cut-off file loaded together with a
whole one (both chosen in the selector) is told the same way."""
import os
import subprocess

from steps import Journey

# (kind, file name extension, ImageMagick's options)
KINDS = [("jpeg", "jpg", ["-quality", "90"]), ("tga", "tga", [])]

with Journey("damaged_pictures") as j:
    main = j.first_start()
    pictures = os.path.join(j.folder, "pictures")
    os.makedirs(pictures)
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    for kind, extension, options in KINDS:
        whole = os.path.join(pictures, f"whole{extension}.{extension}")
        cut = os.path.join(pictures, f"cut{extension}.{extension}")
        subprocess.run(["convert", "-seed", "3", "-size", "320x240", "plasma:fractal", "-depth",
                        "8", *options, f"{kind}:{whole}"], check=True, timeout=60)
        with open(whole, "rb") as f:
            data = f.read()
        with open(cut, "wb") as f:
            f.write(data[:len(data) * 6 // 10])

        j.load_item(xsheet, whole)
        j.check(not [w for w in j.idle().windows if w.title == "Attention!"],
                f"a message came while the whole {kind} file was loaded")
        j.load_item(xsheet, cut)
        message = j.window("Attention!", timeout=30)
        text = j.current(message).message()
        # The path wraps where the window's width ends it: the name is looked for without spaces.
        j.check(os.path.basename(cut) in text.replace(" ", "") and "is damaged" in text,
                f"the message after the cut-off {kind} file says {text!r}")
        j.click(message, "OK.")
        j.gone(message)
        rows = [r.text for g in j.current(xsheet).gadgets for r in g.rows]
        j.check(f"cut{extension}" in rows and f"whole{extension}" in rows,
                f"the x-sheet lists the items {rows}")

    # Two files loaded together, the cut-off one first: the message comes for it all the same.
    together = os.path.join(j.folder, "together")
    os.makedirs(together)
    for name, source in (("a_cut.jpg", "cutjpg.jpg"), ("b_whole.jpg", "wholejpg.jpg")):
        with open(os.path.join(pictures, source), "rb") as f, \
                open(os.path.join(together, name), "wb") as copy:
            copy.write(f.read())
    j.click(xsheet, "Load item")
    selector = j.window("Item from file", timeout=10)
    j.replace_text(selector, j.field_after(selector, "Path:"), together + "\n")
    listed = j.wait_for("both files listed", lambda m: (lambda found: found if len(found) == 2
                        else None)([r for g in m.get(selector.id).gadgets for r in g.rows
                                    if r.text in ("a_cut.jpg", "b_whole.jpg")]), timeout=10)
    j.click(selector, listed[0])
    j.click(selector, listed[1], held=("ctrl",))
    j.click(selector, "Load", "button")
    j.gone(selector)
    question = j.window("Attention!", timeout=10)
    j.click(question, "Create new")
    j.gone(question)
    message = j.window("Attention!", timeout=30)
    text = j.current(message).message()
    j.check("a_cut.jpg" in text.replace(" ", "") and "is damaged" in text,
            f"the message after the files loaded together says {text!r}")
    j.click(message, "OK.")
    j.gone(message)
    rows = [r.text for g in j.current(xsheet).gadgets for r in g.rows]
    j.check("a_cut" in rows and "b_whole" in rows, f"the x-sheet lists the items {rows}")
    j.quit(main, answer="Don't save")
