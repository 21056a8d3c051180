#!/usr/bin/env python3
"""Pictures taken into a scene and given out again as an animator moves drawings between folders:
the x-sheet's "Load item" selector shows a folder of drawings (ImageMagick PNGs, one name with a
blank, one with a quote, one with accented letters, one left out); a click on the first file and
Control clicks on two more choose three, and the selector stays open until "Load"; the question
about the files makes them new items. Shift and a click on the item list span the three items;
"Save item" asks for the kind of names and saves them with a list file into another folder. Each
file written holds its drawing's pixels (compare), and the list file pairs each file with its
item in UTF-8. Two scenes, one named with an accented letter, go out the same way, Shift and a
click on the scene list choosing both, and their log names each as the list shows it."""
import os
import subprocess

from steps import Journey

DRAWINGS = [  # (file name, its picture; the third is not chosen)
    ("a b.png", ["xc:white", "-fill", "black", "-draw", "rectangle 100,100 300,400"]),
    ("it's.png", ["xc:white", "-fill", "red", "-draw", "circle 384,288 384,100"]),
    ("left out.png", ["xc:gray"]),
    ("\u00e9t\u00e9.png", ["xc:white", "-fill", "blue", "-draw", "line 0,0 767,575"]),
]
CHOSEN = ["a b.png", "it's.png", "\u00e9t\u00e9.png"]
SCENE = "Szene \u00e4"


def rows(j, window):
    """The rows of the window's first list (a selector's file list, the x-sheet's item list)."""
    return next(g for g in j.idle().get(window.id).gadgets if g.kind == "list").rows


def row(j, window, text):
    found = next((r for r in rows(j, window) if r.text == text), None)
    j.check(found is not None, f'"{window.title}" lists no "{text}"')
    return found


def save_together(j, window, button, counted, title, folder, list_name, files, kind=None):
    """Saves what is chosen with the button: the question must count it and gets "Long names";
    the selector of the title gets the folder, the list file's name and the file type; waits
    until the folder holds the list file and the files. Answers the list file's name pairs, file
    name by the name it stands for."""
    j.click(window, button)
    question = j.window("Attention!", timeout=10)
    j.check(any(counted in line for line in question.lines()),
            f'the question does not say "{counted}": {question.lines()}')
    j.click(question, "Long names")
    j.gone(question)
    selector = j.window(title, timeout=10)
    j.replace_text(selector, j.field_after(selector, "Path:"), folder + "\n")
    j.replace_text(selector, j.field_after(selector, "File:"), list_name)
    if kind:
        j.choose(selector, j.field_after(selector, "File type:", "button"), kind)
    j.click(selector, "Save", "button")
    j.gone(selector)
    j.wait_for(f"the list file and {files} files", lambda m: len(os.listdir(folder)) == files + 1,
               timeout=20)
    lines = open(os.path.join(folder, list_name), encoding="utf-8").read().splitlines()
    j.step(f"the list file reads {lines}")
    pairs = {}
    for line in lines:
        name, _, named = line.partition("= ")
        pairs[named] = name.rstrip()
    return pairs


with Journey("item_files") as j:
    main = j.first_start()
    drawings = os.path.join(j.folder, "drawings in")
    given = os.path.join(j.folder, "drawings out")
    scene_files = os.path.join(j.folder, "scene files")
    for folder in (drawings, given, scene_files):
        os.makedirs(folder)
    for name, picture in DRAWINGS:
        subprocess.run(["convert", "-size", "768x576", *picture, "-depth", "8",
                        os.path.join(drawings, name)], check=True, timeout=60)
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.click(xsheet, "Actions")
    j.click(xsheet, "Load item")
    selector = j.window("Item from file", timeout=10)
    j.replace_text(selector, j.field_after(selector, "Path:"), drawings + "\n")
    j.wait_for("the drawings listed", lambda m: len(rows(j, selector)) == len(DRAWINGS))
    j.click(selector, row(j, selector, CHOSEN[0]))
    for name in CHOSEN[1:]:
        j.click(selector, row(j, selector, name), held=("ctrl",))
        j.check(j.idle().get(selector.id) is not None, f"the Control click on {name} loaded")
    j.screenshot(selector, "chosen")
    j.click(selector, "Load", "button")
    j.gone(selector)
    question = j.window("Attention!", timeout=10)
    j.check(any("selected 3 files" in line for line in question.lines()),
            f"the question does not count three files: {question.lines()}")
    j.click(question, "Create new")
    j.gone(question)
    items = [os.path.splitext(n)[0] for n in CHOSEN]
    j.wait_for("the three items listed", lambda m: len(rows(j, xsheet)) == len(CHOSEN), timeout=20)
    listed = [r.text for r in rows(j, xsheet)]
    j.click(xsheet, row(j, xsheet, listed[0]))
    j.click(xsheet, row(j, xsheet, listed[-1]), held=("shift",))
    pairs = save_together(j, xsheet, "Save item", "selected 3 items", "Save items to files", given,
                          "list.png", len(CHOSEN))
    j.check(sorted(pairs) == sorted(items), f"the list file names the items {sorted(pairs)}")
    for drawing in CHOSEN:
        item = os.path.splitext(drawing)[0]
        written = os.path.join(given, pairs[item])
        j.check(os.path.isfile(written), f"{written} is missing")
        result = subprocess.run(["compare", "-metric", "AE", written, os.path.join(drawings, drawing),
                                 "null:"], capture_output=True, text=True, timeout=60)
        j.check(result.stderr.strip() == "0",
                f"{pairs[item]} differs from {drawing} in {result.stderr.strip()} pixels")
    # The scenes go out the same way: Shift and a click span both rows of the scene list, and
    # the log file pairs each scene file with the scene's name as the list shows it.
    j.replace_text(scenes, j.field_after(scenes, "Name:"), SCENE)
    j.click(scenes, "New scene")
    j.wait_for("both scenes listed", lambda m: len(rows(j, scenes)) == 2, timeout=10)
    first, last = rows(j, scenes)
    j.click(scenes, first)
    j.click(scenes, last, held=("shift",))
    named = sorted(save_together(j, scenes, "Save to file", "selected 2 scenes",
                                 "Save scenes to files", scene_files, "scenes.tks", 2, "Tamlo (TKS)"))
    j.check(named == sorted(["shot-1", SCENE]), f"the log names the scenes {named}")
    j.quit(main, "Don't save")
