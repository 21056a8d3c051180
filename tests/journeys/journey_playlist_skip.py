#!/usr/bin/env python3
"""Playlist skip: a scene of three drawings (PNG files made by ImageMagick: a red, a green and a
blue disc on white) exposed four frames each, with a sox tone under all twelve frames, added to
the playlist with "Skip at start:" 4. Rendered to AVI, ffprobe reads eight frames at 25 a second
and a sound track as long as the eight frames; rendered to WAV, soxi reads the same length; as a
PNG sequence, the eight frames show the green drawing four times, then the blue one."""
import glob
import json
import os
import subprocess
import time

from steps import Journey, run

RATE = 25
COLOURS = {"a1": (255, 0, 0), "a2": (0, 128, 0), "a3": (0, 0, 255)}


def settled(paths, seen):
    """Whether the files exist and kept their sizes since the last look (seen keeps them)."""
    sizes = tuple(os.path.getsize(p) if os.path.exists(p) else -1 for p in paths())
    stable = sizes and min(sizes) > 0 and seen.get("sizes") == sizes
    seen["sizes"] = sizes
    time.sleep(0.3) if not stable else None
    return stable


def render(j, playlist, path, paths):
    """"Render file", the folder and the name typed, Save; waits until the files stop growing."""
    j.click(playlist, "Render file")
    selector = j.window("Render playlist to file", timeout=10)
    j.replace_text(selector, j.field_after(selector, "Path:"), os.path.dirname(path) + "\n")
    j.replace_text(selector, j.field_after(selector, "File:"), os.path.basename(path))
    j.click(selector, "Save", "button")
    j.gone(selector)
    seen = {}
    j.wait_for(f"the rendering {os.path.basename(path)}", lambda m: settled(paths, seen), timeout=60)
    j.idle()


def colour_at_middle(path):
    text = run(["convert", path, "-gravity", "center", "-crop", "1x1+0+0", "+repage", "-format",
                "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:"])
    return tuple(int(v) for v in text.split())


with Journey("playlist_skip") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    pictures = os.path.join(j.folder, "pictures")
    os.makedirs(pictures)
    for name, (r, g, b) in COLOURS.items():
        run(["convert", "-size", "320x240", "xc:white", "-fill", f"rgb({r},{g},{b})", "-draw",
             "circle 160,120 160,60", os.path.join(pictures, f"{name}.png")])
    tone = os.path.join(j.folder, "tone.wav")
    run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", tone, "synth", "2", "sine", "440",
         "vol", "0.5"])
    for name in COLOURS:
        j.load_item(xsheet, os.path.join(pictures, f"{name}.png"))
    j.load_item(xsheet, tone)
    table = next(g for g in j.map.get(xsheet.id).gadgets if g.kind == "gadget" and g.rect[0] > 0)
    a1 = (table.rect[0] + 40, table.rect[1] + 35)
    j.click(xsheet, a1)
    for name in COLOURS:
        j.type_text(xsheet, f"{name}\n" * 4)
    j.key(xsheet, "Escape")
    j.click(xsheet, a1)
    j.key(xsheet, "Right")
    j.type_text(xsheet, "tone\n" * 12)
    j.key(xsheet, "Escape")
    j.click(xsheet, "Save", "button")
    j.wait_for("the scene saved", lambda m: not m.get(xsheet.id).title.startswith("[*]"), timeout=20)
    j.close(xsheet)

    j.click(main, "Playlist")
    playlist = j.window('Playlist of movie "Unnamed"', timeout=10)
    j.click(scenes, next(r for g in j.current(scenes).gadgets for r in g.rows if r.text == "shot-1"))
    j.click(playlist, "Add to playlist")
    entry = j.wait_for("the scene in the playlist", lambda m: next(
        (r for g in m.get(playlist.id).gadgets for r in g.rows if "shot-1" in r.text), None),
        timeout=10)
    j.click(playlist, entry)
    j.replace_text(playlist, j.field_after(playlist, "Skip at start:"), "4\n")
    j.screenshot(playlist, "skip")
    frames = 8

    out = os.path.join(j.folder, "renders")
    os.makedirs(out)
    avi = os.path.join(out, "shot.avi")
    render(j, playlist, avi, lambda: [avi])
    probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json",
                            avi], capture_output=True, text=True)
    j.check(probe.returncode == 0, f"ffprobe does not read {avi}: {probe.stderr}")
    streams = json.loads(probe.stdout)["streams"]
    video = next((s for s in streams if s["codec_type"] == "video"), None)
    audio = next((s for s in streams if s["codec_type"] == "audio"), None)
    j.check(video is not None and audio is not None, f"the AVI holds the streams {streams}")
    j.check(int(video.get("nb_read_frames", "0")) == frames and video["r_frame_rate"] == f"{RATE}/1",
            f"the AVI holds {video.get('nb_read_frames')} frames at {video['r_frame_rate']}, not "
            f"{frames} at {RATE}/1")
    seconds = int(audio.get("nb_frames", "0")) / int(audio["sample_rate"])
    j.check(abs(seconds - frames / RATE) < 0.5 / RATE,
            f"the AVI's sound lasts {seconds} s, not the {frames / RATE} s of its frames")

    wav = os.path.join(out, "shot.wav")
    render(j, playlist, wav, lambda: [wav])
    seconds = float(run(["soxi", "-D", wav]))
    j.check(abs(seconds - frames / RATE) < 0.5 / RATE,
            f"the WAV lasts {seconds} s, not the {frames / RATE} s of the frames played")

    listing = os.path.join(out, "shot.ptx")
    render(j, playlist, listing,
           lambda: [listing] + sorted(glob.glob(os.path.join(out, "*.png"))))
    pngs = sorted(glob.glob(os.path.join(out, "*.png")))
    j.check(len(pngs) == frames, f"the PNG sequence holds {len(pngs)} frames, not {frames}")
    for number, png in enumerate(pngs):
        wanted = COLOURS["a2" if number < 4 else "a3"]
        colour = colour_at_middle(png)
        j.check(all(abs(a - b) <= 24 for a, b in zip(colour, wanted)),
                f"{os.path.basename(png)} shows {colour}, not {wanted}")
    j.quit(main)
