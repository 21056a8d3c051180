#!/usr/bin/env python3
"""Quitting with an unsaved change: a registered scene's x-sheet gets an exposure, then the
program is quit (by Esc, by Ctrl+Q or by the Quit button, as the option says) from the main
window; the question names the movie and the scene, "Save" writes the scene and the program
ends with status 0."""
import argparse
import glob
import os
import re
import sys

from steps import MAIN_WINDOW, Journey

WAYS = {"escape": ("Escape",), "ctrl-q": ("q", "ctrl"), "button": None}
parser = argparse.ArgumentParser()
parser.add_argument("--by", choices=WAYS, required=True)
way, sys.argv[1:] = parser.parse_known_args()

with Journey(f"quit_by_{way.by.replace('-', '_')}") as j:
    main = j.first_start()
    scenes = j.new_scene(main, "shot-1")
    scene_files = os.path.join(j.folder, "movies", "*", "*.ba")
    before = {p: os.stat(p).st_mtime_ns for p in glob.glob(scene_files)}
    j.click(scenes, "Edit scene")
    xsheet = j.window(re.compile(r'^Exposure sheet: "shot-1"'), timeout=10)
    table = next(g for g in xsheet.gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    j.type_text(xsheet, "12\n")
    main = j.map.find(MAIN_WINDOW)
    if WAYS[way.by] is None:
        j.click(main, "Quit")
    else:
        j.key(main, *WAYS[way.by])
    question = j.window("Attention!", timeout=10)
    shot = j.screenshot(question, "save_question")
    j.check(question.message().startswith(
        'In movie "Unnamed", there are unsaved changes in scene "shot-1".'),
        f'the question reads "{question.message()}"')
    j.check(sorted(question.texts("button")) ==
            sorted(["Save", "Save All", "Don't save", "Quit", "Cancel"]),
            f"the question offers {question.texts('button')}")
    for gadget in question.gadgets:
        if gadget.kind in ("label", "button"):
            j.check_drawn(shot, question, gadget)
    j.click(question, "Save")
    status = j.exited()
    j.check(status == 0, f"the program ended with status {status}")
    after = {p: os.stat(p).st_mtime_ns for p in glob.glob(scene_files)}
    j.check(before and after.keys() == before.keys() and after != before,
            "the scene's file is not written anew by Save")
