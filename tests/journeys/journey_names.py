#!/usr/bin/env python3
"""Names with letters beyond ASCII: About, Cache "By settings", "Set...", and in the cache
dialog's folder selector a new folder typed with accented letters; "Parent", a click on that
folder's row and "Select" make it the cache path, and "Set cache" takes it. Into that folder the
player's "To file" saves a scene's frame and the playlist's "Render file" renders the playlist,
each under an accented name. On disk every name is the UTF-8 text typed, never the program's
escaped form (PNG and AVI read by their own tools), and the selectors and the cache dialog list
them back as typed."""
import json
import os
import re
import subprocess
import time

from steps import Journey

FOLDER = "Cache \u00dcn\u00efc\u00f6d\u00e9 \u00e4\u00f6\u00fc"
FRAME = "Bild \u00e4\u00f6\u00fc \u00e9.png"
MOVIE = "Film \u00dc\u00ef \u00e9.avi"


def rows(ui_map, window):
    fresh = ui_map.get(window.id)
    return [r for g in fresh.gadgets for r in g.rows] if fresh else []


def on_disk(j, folder):
    """The names ls lists in the folder; none of them holds the program's escapes."""
    listed = subprocess.run(["ls", "-1", folder], capture_output=True, text=True).stdout
    names = listed.splitlines()
    j.check(not any("\\" in name for name in names),
            f"a name on disk holds the program's escapes: {names}")
    return names


def save_in(j, selector, folder, name):
    """The folder and the name typed into a save selector, Save."""
    j.current(selector)
    j.replace_text(selector, j.field_after(selector, "Path:"), folder + "\n")
    j.replace_text(selector, j.field_after(selector, "File:"), name)
    j.click(selector, "Save", "button")
    j.gone(selector)


def listed_back(j, selector, name):
    """The selector lists the file under its name as typed; then it is cancelled."""
    j.wait_for(f'"{name}" listed in "{selector.title}"',
               lambda m: any(r.text == name for r in rows(m, selector)))
    j.screenshot(selector, "listed_" + name.split()[0].lower())
    j.click(selector, "Cancel", "button")
    j.gone(selector)


def settled(path, seen):
    """Whether the file exists and kept its size since the last look."""
    size = os.path.getsize(path) if os.path.exists(path) else -1
    stable = size > 0 and seen.get("size") == size
    seen["size"] = size
    if not stable:
        time.sleep(0.3)
    return stable


with Journey("names") as j:
    main = j.first_start()
    preferences, dialog = j.cache_dialog(main)
    # The folder button shows its three dots at the dialog's first size.
    shot = j.screenshot(dialog, "cache_dialog")
    j.check_drawn(shot, dialog, j.current(dialog).gadget("...", "button"), inset=3, darker=40)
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
    j.gone(preferences)

    # A scene's frame through the player's "To file".
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.click(xsheet, "Play", "button")
    player = j.window(re.compile(r"^Playback"), timeout=10)
    j.click(player, "To file")
    selector = j.window("Save current frame to file", timeout=10)
    save_in(j, selector, made, FRAME)
    frame = os.path.join(made, FRAME)
    j.wait_for(f'the frame "{frame}"', lambda m: os.path.exists(frame))
    j.idle()
    j.check(FRAME in on_disk(j, made), f'ls lists no file "{FRAME}" in {made}')
    shown = subprocess.run(["identify", "-format", "%m", frame], capture_output=True, text=True)
    j.check(shown.returncode == 0 and shown.stdout == "PNG",
            f"identify does not read {frame} as PNG: {shown.stdout}{shown.stderr}")
    j.click(player, "To file")
    listed_back(j, j.window("Save current frame to file", timeout=10), FRAME)
    j.click(player, "Close")
    j.gone(player)

    # The playlist rendered into the folder.
    j.click(main, "Playlist")
    playlist = j.window('Playlist of movie "Unnamed"', timeout=10)
    row = next(r for r in rows(j.map, scenes) if r.text == "shot-1")
    j.click(scenes, row)
    j.click(playlist, "Add to playlist")
    j.wait_for("a row in the playlist", lambda m: any(rows(m, playlist)), timeout=10)
    j.click(playlist, "Render file")
    save_in(j, j.window("Render playlist to file", timeout=10), made, MOVIE)
    movie = os.path.join(made, MOVIE)
    seen = {}
    j.wait_for(f'the rendering "{movie}"', lambda m: settled(movie, seen), timeout=60)
    j.idle()
    j.check(MOVIE in on_disk(j, made), f'ls lists no file "{MOVIE}" in {made}')
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", movie],
                           capture_output=True, text=True)
    j.check(probe.returncode == 0 and any(
        s["codec_type"] == "video" for s in json.loads(probe.stdout or "{}").get("streams", [])),
        f"ffprobe does not read {movie}: {probe.stderr}")
    j.click(playlist, "Render file")
    listed_back(j, j.window("Render playlist to file", timeout=10), MOVIE)
    j.quit(main)
