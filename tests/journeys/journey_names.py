#!/usr/bin/env python3
"""Names with letters beyond ASCII: About, Cache "By settings", "Set...", and in the cache
dialog's folder selector a new folder typed with accented letters; "Parent", a click on that
folder's row and "Select" make it the cache path, and "Set cache" takes it. On disk the folder is
named with the UTF-8 text typed, never the program's escaped form, and the selector and the cache
dialog list it back as typed."""
import os
import subprocess

from steps import Journey, PREFERENCES

FOLDER = "Cache \u00dcn\u00efc\u00f6d\u00e9 \u00e4\u00f6\u00fc"


def rows(ui_map, window):
    fresh = ui_map.get(window.id)
    return [r for g in fresh.gadgets for r in g.rows] if fresh else []


with Journey("names") as j:
    main = j.first_start()
    j.click(main, "About")
    preferences = j.window(PREFERENCES)
    label = j.current(preferences).gadget("Cache:", "label")
    cache = next(g for g in j.map.get(preferences.id).gadgets if g.kind == "button" and
                 g.rect[1] == label.rect[1] and g.rect[0] >= label.rect[2])
    j.choose(preferences, cache, "By settings")
    j.click(preferences, "Set...")
    dialog = j.window("Set disk cache")
    j.click(dialog, "...")
    selector = j.window("Select cache folder")
    j.current(selector)
    parent = j.field_after(selector, "Path:").text.rstrip("/")
    j.replace_text(selector, j.field_after(selector, "Folder:"), FOLDER)
    j.click(selector, "New folder")
    made = os.path.join(parent, FOLDER)
    j.wait_for(f'the selector in the new folder "{made}"',
               lambda m: m.get(selector.id) and any(
                   g.kind == "input" and g.text.rstrip("/") == made
                   for g in m.get(selector.id).gadgets))
    listed = subprocess.run(["ls", "-1", parent], capture_output=True, text=True).stdout
    j.check(FOLDER in listed.splitlines(),
            f'ls lists no folder "{FOLDER}" in {parent}; it lists {listed.splitlines()}')
    j.check(not any("\\" in name for name in listed.splitlines()),
            f"a name on disk holds the program's escapes: {listed.splitlines()}")
    j.screenshot(selector, "new_folder")

    j.click(selector, "Parent")
    j.wait_for(f'the folder "{FOLDER}" listed',
               lambda m: any(r.text == FOLDER for r in rows(m, selector)))
    row = next(r for r in rows(j.map, selector) if r.text == FOLDER)
    j.click(selector, row)
    j.click(selector, "Select")
    j.gone(selector)
    j.wait_for(f'the cache path "{made}"',
               lambda m: j.field_after(dialog, "Cache path:").text == made)
    j.screenshot(dialog, "cache_path")
    j.click(dialog, "Set cache")
    j.gone(dialog)
    j.check(os.path.isdir(made), f'the cache folder "{made}" is not on disk')
    j.click(preferences, "Close")
    j.quit(main)
