#!/usr/bin/env python3
"""A movie's contents file cut short: three scenes, each saved with an item of its own, are listed
in the movie's contents file, each entry followed by its settings blocks. With the current
contents file cut inside the first entry's settings blocks, the program started again reads the
contents' previous version, says once that the current one failed to load and lists all three
scenes, not only the first one. With both versions cut there, it says so of each and no scene is
listed; a new scene made then gets a file of its own, and the files of the three unlisted scenes
stay as they were instead of one of them being written over."""
import glob
import os
import re
import struct

from steps import Journey, files_bytes, list_rows

# The lines are joined with blanks, so a line may end at any blank or after the closing quote.
FAILED = re.compile(r'^Failed to load file "(.*)" ?\. Maybe the file is corrupt or its type is not '
                    r'supported for loading\.$')
SCENES = (("shot-1", "a001"), ("shot-2", "a002"), ("shot-3", "a003"))


def movie_folder(j):
    return glob.glob(os.path.join(j.folder, "movies", "m*"))[0]


def scene_files(j):
    return {os.path.basename(p): data
            for p, data in files_bytes(glob.glob(os.path.join(movie_folder(j), "*"))).items()
            if not os.path.basename(p).startswith("aaaaaaaa.")}


def cut_in_first_settings(j, path):
    """Cuts the contents file inside the settings blocks that follow its first entry (in the
    first block's word, or in the zero bytes that end an empty list)."""
    data = open(path, "rb").read()
    head, = struct.unpack(">H", data[4:6])
    j.check(head & 0x4000, f"the first entry of {path} has no settings blocks")
    blocks = 4 + 7 + (head & 0x1FFF)
    j.check(len(data) > blocks + 3, f"{path} ends with its first entry's settings")
    with open(path, "wb") as f:
        f.write(data[:blocks + 2])


def told(j, paths):
    """Answers the messages that name the damaged contents files, one for each path in any order,
    and fails when they name other files or a further one comes after them."""
    named = []
    for _ in paths:
        message = j.wait_for("a message naming a damaged contents file", lambda m: next(
            (w for w in m.windows if FAILED.match(w.message())), None), timeout=10)
        named.append("".join(FAILED.match(message.message()).group(1).split()))
        j.click(message, "OK.")
        j.gone(message)
    j.check(sorted(named) == sorted(paths), f"the messages name {named}, not {paths}")
    ui_map = j.idle()
    j.check(not any(FAILED.match(w.message()) for w in ui_map.windows),
            f"a message comes again: {[w.message() for w in ui_map.windows]}")



with Journey("cut_contents") as j:
    main = j.first_start()
    scenes = None
    for name, item in SCENES:
        scenes = j.new_scene(main, name) if scenes is None else scenes
        if name not in list_rows(j.idle(), scenes):
            j.replace_text(scenes, j.field_after(scenes, "Name:"), name)
            j.click(scenes, "New scene")
        xsheet = j.edit_scene(scenes, name)
        j.expose(xsheet, item, 2)
        j.click(xsheet, "Save")
        j.saved(xsheet)
        j.close(xsheet)
    j.wait_for("the three scenes listed",
               lambda m: list_rows(m, scenes) == [name for name, _ in SCENES], timeout=10)
    j.close(scenes)
    j.quit(main)
    contents = os.path.join(movie_folder(j), "aaaaaaaa.aa")

    j.step("cut the current contents file inside the first entry's settings")
    cut_in_first_settings(j, contents)
    main = j.restart()
    scenes = j.scene_list(main)
    told(j, [contents])
    ui_map = j.idle()
    j.screenshot(scenes, "current_cut")
    j.check(list_rows(ui_map, scenes) == [name for name, _ in SCENES],
            f"with the current contents cut the list shows {list_rows(ui_map, scenes)}")
    for name, item in SCENES:
        xsheet = j.edit_scene(scenes, name)
        j.check(any(r.text == item for g in j.current(xsheet).gadgets for r in g.rows),
                f'"{name}" opened without its item {item}')
        j.close(xsheet)
    j.close(scenes)
    j.quit(main)

    j.step("cut the previous version of the contents file too (the current one stays cut)")
    cut_in_first_settings(j, contents + "v")
    before = scene_files(j)
    main = j.restart()
    scenes = j.scene_list(main)
    told(j, [contents, contents + "v"])
    j.check(list_rows(j.idle(), scenes) == [],
            f"with both versions cut the list shows {list_rows(j.map, scenes)}")
    j.replace_text(scenes, j.field_after(scenes, "Name:"), "shot-4")
    j.click(scenes, "New scene")
    j.wait_for("the new scene listed", lambda m: list_rows(m, scenes), timeout=10)
    after = scene_files(j)
    changed = sorted(n for n in before if after.get(n) != before[n])
    j.check(not changed, f"the new scene wrote over the unlisted scenes' files {changed}")
    j.check(len(set(after) - set(before)) == 1,
            f"the new scene has no file of its own: {sorted(set(after) - set(before))}")
    j.close(scenes)
    j.quit(main)
