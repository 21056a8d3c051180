#!/usr/bin/env python3
"""Playlist: two scenes added to the playlist and played, then rendered to AVI (ffprobe reads its
frame count, size and rate), to a PNG sequence (identify reads every frame), to a JPEG sequence
and to GIF (gifsicle reads every image), each file whole; a render into a folder that cannot be
made tells the user and leaves no file. The first scene shows a drawing (a PNG made by
ImageMagick): rendered with the request as it first comes, untouched, its JPEG frame is close to
its PNG frame (ImageMagick's compare) and its GIF keeps more than 16 of the drawing's colours."""
import glob
import json
import os
import re
import subprocess

from steps import Journey


with Journey("playlist") as j:
    main = j.first_start()
    scenes = j.new_scene(main, "shot-1")
    j.replace_text(scenes, j.field_after(scenes, "Name:"), "shot-2")
    j.click(scenes, "New scene")
    j.wait_for("both scenes listed", lambda m: sorted(
        r.text for g in m.get(scenes.id).gadgets for r in g.rows) == ["shot-1", "shot-2"], timeout=10)
    # The first scene shows a drawing: black text with smoothed edges, a blue line, on white.
    drawing = os.path.join(j.folder, "drawing.png")
    subprocess.run(["convert", "-size", "768x576", "xc:white", "-fill", "black", "-pointsize", "40",
                    "-draw", "text 100,200 'Tamlo line test'", "-stroke", "blue", "-strokewidth",
                    "3", "-draw", "line 50,400 700,450", drawing], check=True, timeout=60)
    j.scene_drawing_saved(scenes, "shot-1", drawing)
    playlist = j.playlist_opened_on(main, scenes, "shot-1")
    j.click(playlist, "Add to playlist")
    j.click(playlist, "Add to playlist")
    j.wait_for("two rows in the playlist", lambda m: sum(
        len(g.rows) for g in m.get(playlist.id).gadgets) >= 2, timeout=10)
    j.screenshot(playlist, "filled")

    j.click(playlist, "Play")
    player = j.window(re.compile(r'^Playback: playlist of movie'), timeout=10)
    j.screenshot(player, "played")
    j.click(player, "Close")
    j.gone(player)

    movie = os.path.join(j.folder, "renders")
    os.makedirs(movie)
    avi = os.path.join(movie, "pl.avi")
    j.playlist_render(playlist, avi)
    j.rendered("the AVI rendering", lambda: [avi])
    probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of",
                            "json", avi], capture_output=True, text=True)
    j.check(probe.returncode == 0, f"ffprobe does not read {avi}: {probe.stderr}")
    video = next((s for s in json.loads(probe.stdout)["streams"] if s["codec_type"] == "video"),
                 None)
    j.check(video is not None, "the AVI has no video stream")
    frames = int(video.get("nb_read_frames", "0"))
    j.check(frames >= 2, f"the AVI holds {frames} frames, not one at least for each scene")
    j.check(int(video["width"]) > 0 and int(video["height"]) > 0, f"the AVI's size is "
            f"{video['width']} x {video['height']}")
    j.check(video["r_frame_rate"] in ("25/1", "24/1", "30/1", "30000/1001"),
            f"the AVI's rate is {video['r_frame_rate']}")

    # The sequence's list file takes the name; the numbered frames go beside it.
    listing = os.path.join(movie, "seq.ptx")
    j.playlist_render(playlist, listing)
    j.rendered("the PNG sequence", lambda: [listing] + sorted(glob.glob(os.path.join(movie, "*.png"))))
    pictures = sorted(glob.glob(os.path.join(movie, "*.png")))
    j.check(len(pictures) == frames, f"the PNG sequence holds {pictures}, not {frames} frames")
    listed = open(listing, errors="replace").read()
    j.check(all(os.path.basename(p) in listed for p in pictures), "the list does not name every frame")
    for picture in pictures:
        shown = subprocess.run(["identify", "-format", "%m", picture], capture_output=True,
                               text=True)
        j.check(shown.returncode == 0 and shown.stdout == "PNG",
                f"identify does not read {picture}: {shown.stderr}")

    # The drawing's frame as JPEG, beside its PNG frame: the request as it came gives a picture
    # close to it (a JPEG of the coarsest quantizing comes to about 32 dB).
    listing = os.path.join(movie, "seq.jtx")
    j.playlist_render(playlist, listing)
    j.rendered("the JPEG sequence", lambda: [listing] + sorted(glob.glob(os.path.join(movie, "*.jpg"))))
    jpegs = sorted(glob.glob(os.path.join(movie, "*.jpg")))
    j.check(len(jpegs) == frames, f"the JPEG sequence holds {jpegs}, not {frames} frames")
    compared = subprocess.run(["compare", "-metric", "PSNR", jpegs[0], pictures[0], "null:"],
                              capture_output=True, text=True)
    psnr = compared.stderr.split()[0] if compared.stderr else ""
    j.check(psnr.replace(".", "", 1).isdigit() and float(psnr) >= 40,
            f"the JPEG frame {os.path.basename(jpegs[0])} differs from the PNG frame by {psnr} dB")

    gif = os.path.join(movie, "pl.gif")
    j.playlist_render(playlist, gif)
    j.rendered("the GIF rendering", lambda: [gif])
    info = subprocess.run(["gifsicle", "--info", gif], capture_output=True, text=True)
    j.check(info.returncode == 0 and "images" in info.stdout,
            f"gifsicle does not read {gif}: {info.stdout}{info.stderr}")
    j.check(open(gif, "rb").read()[-1:] == b";", "the GIF ends without its trailer")
    colours = subprocess.run(["identify", "-format", "%k", f"{gif}[0]"], capture_output=True,
                             text=True).stdout.strip()
    j.check(colours.isdigit() and int(colours) > 16,
            f"the GIF's first image keeps {colours} of the drawing's colours")

    # A name below a plain file: its folder cannot be made.
    blocked = os.path.join(movie, "plain-file")
    open(blocked, "w").close()
    unwritable = os.path.join(blocked, "pl.avi")
    j.click(playlist, "Render file")
    selector = j.window("Render playlist to file", timeout=10)
    j.replace_text(selector, j.field_after(selector, "File:"), "plain-file/pl.avi")
    j.click(selector, "Save", "button")
    told = j.window("Attention!", timeout=10)
    j.check(any("Failed to open file" in line for line in told.lines()),
            f"the message does not tell the file cannot be written: {told.lines()}")
    j.click(told, "OK.")
    j.check(not os.path.exists(unwritable) and os.path.getsize(blocked) == 0,
            "the render into a folder that cannot be made left a file")
    j.quit(main)
