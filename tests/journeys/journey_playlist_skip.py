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

from steps import Journey, colour_at_middle, run

RATE = 25
COLOURS = {"a1": (255, 0, 0), "a2": (0, 128, 0), "a3": (0, 0, 255)}


def render(j, playlist, path, paths):
    """"Render file" into the path; waits until the files stop growing."""
    j.playlist_render(playlist, path)
    j.rendered(f"the rendering {os.path.basename(path)}", paths)


with Journey("playlist_skip") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.discs_and_tone(xsheet, COLOURS)
    playlist, entry = j.playlist_of(main, scenes, xsheet, "shot-1")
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
