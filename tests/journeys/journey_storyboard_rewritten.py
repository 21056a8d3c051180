#!/usr/bin/env python3
"""Storyboard written again onto a full disk: a scene with a drawing rendered from the playlist
as an HTML storyboard gives the page and its thumbnail 1_1.jpg, a JPEG ImageMagick reads. The
same storyboard rendered again while the program's files may grow to no more than 128 kilobytes
(as on a disk that is full) fails, and the earlier thumbnail and page stay whole, byte
for byte, where a cut new thumbnail must not take their place."""
import os
import resource
import subprocess

from steps import Journey

LIMIT = 128 * 1024

with Journey("storyboard_rewritten") as j:
    main = j.first_start()
    scenes = j.new_scene(main, "shot-1")
    drawing = os.path.join(j.folder, "drawing.png")
    subprocess.run(["convert", "-size", "768x576", "-seed", "3", "plasma:fractal", drawing],
                   check=True, timeout=60)
    j.scene_drawing_saved(scenes, "shot-1", drawing)
    playlist = j.playlist_opened_on(main, scenes, "shot-1")
    j.click(playlist, "Add to playlist")
    j.wait_for("the scene in the playlist", lambda m: sum(
        len(g.rows) for g in m.get(playlist.id).gadgets) >= 1, timeout=10)

    folder = os.path.join(j.folder, "board")
    os.makedirs(folder)
    page = os.path.join(folder, "board.html")
    thumbnail = os.path.join(folder, "1_1.jpg")
    j.playlist_render(playlist, page)
    j.rendered("the storyboard", lambda: [page, thumbnail])
    shown = subprocess.run(["identify", "-format", "%m", thumbnail], capture_output=True, text=True)
    j.check(shown.returncode == 0 and shown.stdout == "JPEG",
            f"identify does not read {thumbnail} as JPEG: {shown.stderr}")
    size = os.path.getsize(thumbnail)
    j.check(size > LIMIT, f"the thumbnail of {size} bytes fits the limit: the case shows nothing")
    before = {p: open(p, "rb").read() for p in (page, thumbnail)}

    j.step(f"limit the program's files to {LIMIT} bytes")
    resource.prlimit(j.process.pid, resource.RLIMIT_FSIZE, (LIMIT, resource.RLIM_INFINITY))
    j.playlist_render(playlist, page)
    told = j.window("Attention!", timeout=20)
    j.screenshot(told, "told")
    j.check(any("Write error" in line or "Failed" in line for line in told.lines()),
            f"the failed storyboard is told as {told.lines()}")
    j.click(told, "OK.")
    j.gone(told)
    j.idle()
    resource.prlimit(j.process.pid, resource.RLIMIT_FSIZE,
                     (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    for path, content in before.items():
        now = open(path, "rb").read()
        j.check(now == content, f"{os.path.basename(path)} is {len(now)} bytes where the earlier "
                                f"whole one of {len(content)} bytes was")
    left = sorted(n for n in os.listdir(folder) if ".tmp" in n)
    j.check(not left, f"the failed storyboard left {left}")
    j.quit(main)
