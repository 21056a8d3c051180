#!/usr/bin/env python3
"""Quitting with an unsaved change: a registered scene's x-sheet gets an exposure, then the
program is quit (by Esc, by Ctrl+Q or by the Quit button, as the option says) from the main
window; the question names the movie and the scene, "Save" writes the scene and the program
ends with status 0. The movie's contents file then holds the scene's new change date (what the
scene list shows after a restart and what another station reads), later than the one it held."""
import argparse
import glob
import os
import re
import sys
import time

from steps import MAIN_WINDOW, Journey

WAYS = {"escape": ("Escape",), "ctrl-q": ("q", "ctrl"), "button": None}
parser = argparse.ArgumentParser()
parser.add_argument("--by", choices=WAYS, required=True)
way, sys.argv[1:] = parser.parse_known_args()

def stored_change_date(folder, name):
    """The change date (day, second) that the movie's contents file of the data root holds for
    the scene of that name; None when the entry has none."""
    paths = glob.glob(os.path.join(folder, "movies", "*", "*.aa"))
    if len(paths) != 1:
        return None
    data = open(paths[0], "rb").read()
    at = 4
    while at + 7 <= len(data):
        head = int.from_bytes(data[at:at + 2], "big")
        scene_id = int.from_bytes(data[at + 2:at + 6], "big")
        at += 7
        if head == 0 and scene_id == 0:
            break
        body, at = data[at:at + (head & 0x1FFF)], at + (head & 0x1FFF)
        date, text = None, body
        if head & 0x8000:
            descriptor, text = body[5], body[6:]
            if descriptor & 0x60 == 0x60:
                p = text[:8]
                day = (descriptor & 15) | sum((p[i] & 0x3F) << (4 + 6 * i) for i in range(5))
                second = sum((p[5 + i] & 0x3F) << (6 * i) for i in range(3))
                date = (day, second)
                text = text[8 + (9 if descriptor & 0x10 else 0):]
                descriptor, text = text[0], text[1:]
            if descriptor & 0x60 == 0x20:
                text = text[descriptor & 0x1F:]
        if head & 0x4000:
            while at + 3 <= len(data):
                word = int.from_bytes(data[at:at + 3], "big")
                at += 3
                if word == 0:
                    break
                at += ((word % 4096) + 1) * 4
        if text.split(b"\0")[0] == name.encode():
            return date
    return None


with Journey(f"quit_by_{way.by.replace('-', '_')}") as j:
    main = j.first_start()
    scenes = j.new_scene(main, "shot-1")
    scene_files = os.path.join(j.folder, "movies", "*", "*.ba")
    before = {p: os.stat(p).st_mtime_ns for p in glob.glob(scene_files)}
    made = stored_change_date(j.folder, "shot-1")
    made_at = time.time()
    j.click(scenes, "Edit scene")
    xsheet = j.window(re.compile(r'^Exposure sheet: "shot-1"'), timeout=10)
    table = next(g for g in xsheet.gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    j.type_text(xsheet, "12\n")
    # The save's change date can only differ from the scene's first one in a later second.
    j.wait_until("a second has passed since the scene was made", lambda: time.time() >= made_at + 1.1)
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
    saved = stored_change_date(j.folder, "shot-1")
    j.check(saved is not None and (made is None or saved > made),
            f"the movie's contents hold the change date {saved}, the scene was made at {made}")
