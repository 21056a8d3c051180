#!/usr/bin/env python3
"""A sound run that starts after frame 1, in an AVI: a three-second 48 kHz 24-bit stereo sound
made by sox, a 1500 Hz click of 20 ms at the start of each second, loaded as the sound item
"clicks" and typed into frames 11 to 60 of level A after ten empty frames, the scene saved with
the scene list's "Save to file" as "AVI". The x-sheet draws the run from the sound's start at
frame 11, so ffmpeg's copy of the movie's sound must hold the clicks at frame 11's time and one
second later (frame 36's at 25 frames a second), and nothing before frame 11. Mixed from the
sheet's own frame number the sound lost its first ten frames and the clicks came at frames 26
and 51."""
import os
import subprocess
import wave

from steps import MAIN_WINDOW, Journey, run

FIRST, FRAMES = 11, 50  # the frames of the sheet the sound is exposed in
CLICK = 0.02  # seconds of each click
TOLERANCE = 0.003  # seconds: a frame lasts 0.04


def click_starts(j, path):
    """The times in seconds at which the clicks of the 16-bit mono WAV begin: samples louder than
    a tenth of full scale, a click ending where a stretch of quiet longer than a click begins."""
    with wave.open(path) as w:
        rate = w.getframerate()
        raw = w.readframes(w.getnframes())
    loud = [i // 2 for i in range(0, len(raw), 2)
            if abs(int.from_bytes(raw[i:i + 2], "little", signed=True)) > 3277]
    j.check(loud, "the AVI's sound holds no click")
    starts = [loud[0]] + [b for a, b in zip(loud, loud[1:]) if b - a > CLICK * rate]
    return [s / rate for s in starts]


with Journey("avi_sound_late_start") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    clicks = os.path.join(j.folder, "clicks.wav")
    run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "24", clicks, "synth", str(CLICK), "sine",
         "1500", "vol", "0.5", "pad", "0", str(1 - CLICK), "repeat", "2"])
    j.saved_exposed(xsheet, clicks, FRAMES, empty=FIRST - 1)

    movie = j.movie_to_file(scenes, "shot.avi", "AVI")

    j.step("read the AVI's frame rate with ffprobe and its sound with ffmpeg")
    streams = run(["ffprobe", "-v", "error", "-show_entries",
                   "stream=codec_type,r_frame_rate,nb_frames", "-of", "compact=nokey=0",
                   movie]).splitlines()
    video = next((s for s in streams if "codec_type=video" in s), "")
    j.check(f"nb_frames={FIRST - 1 + FRAMES}" in video,
            f"ffprobe reads the video stream as {video!r}")
    number, _, denominator = video.split("r_frame_rate=")[1].split("|")[0].partition("/")
    fps = int(number) / int(denominator or 1)
    heard = os.path.join(j.folder, "heard.wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", movie, "-vn", "-ac", "1", "-c:a",
                    "pcm_s16le", heard], check=True, timeout=60)
    starts = click_starts(j, heard)
    # A click a second from the run's first frame, as long as the run lasts.
    want = [(FIRST - 1) / fps + k for k in range(3) if k < FRAMES / fps]
    j.check(len(starts) == len(want) and
            all(abs(s - w) < TOLERANCE for s, w in zip(starts, want)),
            f"the clicks begin at {[round(s, 4) for s in starts]} s (frames "
            f"{[round(s * fps) + 1 for s in starts]}), not at {[round(w, 4) for w in want]} s "
            f"(frames {[round(w * fps) + 1 for w in want]} at {fps:g} frames a second)")
    j.quit(j.map.find(MAIN_WINDOW))
