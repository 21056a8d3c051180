#!/usr/bin/env python3
"""The playlist's "Render file" as a "Timecode list": three entries (a scene of 50 frames, an
empty scene of one frame, the first scene again) give a line each with the first and last
timecode of the entry at 25 frames a second, under the list's head lines. With the list's own
option "Add 1 frame clappers" ticked in the selector, each entry moves one frame later than the
one before, for the clapper frame put in front of it: the first entry ends a frame later, the
second starts a frame and ends two frames later, and so on. The HTML storyboard, chosen in the
same selector, names its quality "JPEG quality:"."""
import os
import re

from steps import Journey, check_box_point

SCENE_LINE = re.compile(r"^(\S.*?) +(\d\d:\d\d:\d\d:\d\d) +(\d\d:\d\d:\d\d:\d\d) $")
PLAIN = [("shot-1", "00:00:00:00", "00:00:01:24"), ("take 12", "00:00:02:00", "00:00:02:00"),
         ("shot-1", "00:00:02:01", "00:00:04:00")]
CLAPPED = [("shot-1", "00:00:00:00", "00:00:02:00"), ("take 12", "00:00:02:01", "00:00:02:02"),
           ("shot-1", "00:00:02:03", "00:00:04:03")]


def render_list(j, playlist, path, ticked=()):
    j.click(playlist, "Render file")
    selector = j.window("Render playlist to file", timeout=10)
    j.replace_text(selector, j.field_after(selector, "Path:"), os.path.dirname(path) + "\n")
    j.replace_text(selector, j.field_after(selector, "File:"), os.path.basename(path))
    j.choose(selector, j.field_after(selector, "File type:", "button"), "Timecode list")
    for box in ticked:
        j.click(selector, check_box_point(j, selector, box))
    j.screenshot(selector, os.path.basename(path))
    j.click(selector, "Save", "button")
    j.gone(selector)
    j.rendered(os.path.basename(path), lambda: [path])
    text = open(path, encoding="ascii").read()
    lines = text.split("\n")
    j.check(lines[0].startswith("# Tamlo ") and lines[1] == "# Timecode list of movie Unnamed"
            and lines[2].startswith("# scene") and lines[-1] == "",
            f"{path} begins and ends with {lines[:3]} ... {lines[-1:]}")
    entries = []
    for line in lines[3:-1]:
        found = SCENE_LINE.match(line)
        j.check(found is not None, f"the line {line!r} of {path} is no entry line")
        entries.append(found.groups())
    return entries


with Journey("timecode_list") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.expose(xsheet, "a001", 50)
    j.key(xsheet, "Escape")
    j.click(xsheet, "Save")
    j.saved(xsheet)
    j.close(xsheet)
    j.replace_text(scenes, j.field_after(scenes, "Name:"), "take 12")
    j.click(scenes, "New scene")
    j.wait_for('the scene "take 12" listed', lambda m: any(
        r.text == "take 12" for g in m.get(scenes.id).gadgets for r in g.rows), timeout=10)
    playlist = j.playlist_opened_on(main, scenes, "shot-1")
    for scene in ("shot-1", "take 12", "shot-1"):
        j.click(scenes, next(r for g in j.current(scenes).gadgets for r in g.rows
                             if r.text == scene))
        j.click(playlist, "Add to playlist")
    j.wait_for("three entries in the playlist", lambda m: sum(
        len(g.rows) for g in m.get(playlist.id).gadgets) >= 3, timeout=10)

    renders = os.path.join(j.folder, "renders")
    os.makedirs(renders)
    plain = render_list(j, playlist, os.path.join(renders, "plain.tcrl"))
    j.check(plain == PLAIN, f"the timecode list holds {plain}")
    clapped = render_list(j, playlist, os.path.join(renders, "clapped.tcrl"),
                          ("Add 1 frame clappers",))
    j.check(clapped == CLAPPED, f"the timecode list with clappers holds {clapped}")

    j.click(playlist, "Render file")
    selector = j.window("Render playlist to file", timeout=10)
    j.choose(selector, j.field_after(selector, "File type:", "button"), "HTML storyboard")
    j.check(j.current(selector).gadget("JPEG quality:", "label") is not None,
            "the storyboard's quality is not labelled \"JPEG quality:\"")
    j.click(selector, "Cancel", "button")
    j.gone(selector)
    j.quit(main)
