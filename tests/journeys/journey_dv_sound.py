#!/usr/bin/env python3
"""DV sound at the sheet's rate: the movie's "Frames/sec:" set to 24 in the Movies dialog, a
half-second tone made by sox loaded as the sound item "tone" and typed into frames 50 to 61 of
level A, the scene saved with the scene list's "Save to file" as "DV/DVCAM (AVI)". ffprobe reads
a PAL DV video stream of 25 frames a second, one DV frame for each frame of the sheet, and
ffmpeg's copy of its sound holds the tone where those pictures are: from frame 50's time at 25
frames a second, for the 12 frames it is exposed. Mixed at the sheet's own time the tone came
0.08 seconds late and outlasted its frames."""
import os
import subprocess
import wave

from steps import MAIN_WINDOW, Journey, run

FIRST, FRAMES = 50, 12  # the frames of the sheet the tone is exposed in
DV_RATE = 25


def tone_heard(j, path):
    """(start, length) in seconds of the stretch of the 16-bit mono WAV louder than a tenth of
    full scale."""
    with wave.open(path) as w:
        rate = w.getframerate()
        raw = w.readframes(w.getnframes())
    loud = [i for i in range(0, len(raw), 2)
            if abs(int.from_bytes(raw[i:i + 2], "little", signed=True)) > 3277]
    j.check(loud, "the DV file's sound holds no tone")
    return loud[0] / 2 / rate, (loud[-1] - loud[0]) / 2 / rate


with Journey("dv_sound") as j:
    main = j.first_start()
    movies = j.movies_dialog(main, "Unnamed")
    j.replace_text(movies, j.field_after(movies, "Frames/sec:"), "24\n")
    j.check(j.field_after(j.idle().get(movies.id), "Frames/sec:").text == "24",
            "the movie's rate is not 24")
    j.click(movies, "OK.")
    j.gone(movies)

    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    tone = os.path.join(j.folder, "tone.wav")
    run(["sox", "-n", "-r", "48000", "-c", "1", "-b", "16", tone, "synth", "0.5", "sine", "1000",
         "vol", "0.5"])
    j.saved_exposed(xsheet, tone, FRAMES, empty=FIRST - 1)

    movie = j.movie_to_file(scenes, "shot.avi", "DV/DVCAM (AVI)")

    j.step("read the DV file with ffprobe and its sound with ffmpeg")
    streams = run(["ffprobe", "-v", "error", "-show_entries",
                   "stream=codec_type,codec_name,r_frame_rate,nb_frames,sample_rate", "-of",
                   "compact=nokey=0", movie]).splitlines()
    video = next((s for s in streams if "codec_type=video" in s), "")
    j.check("codec_name=dvvideo" in video and f"r_frame_rate={DV_RATE}/1" in video and
            f"nb_frames={FIRST - 1 + FRAMES}" in video,
            f"ffprobe reads the video stream as {video!r}")
    j.check(any("codec_type=audio" in s and "sample_rate=48000" in s for s in streams),
            f"ffprobe reads no 48 kHz sound stream: {streams}")
    heard = os.path.join(j.folder, "heard.wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", movie, "-vn", "-ac", "1", "-c:a",
                    "pcm_s16le", heard], check=True, timeout=60)
    start, length = tone_heard(j, heard)
    j.check(abs(start - (FIRST - 1) / DV_RATE) < 0.003,
            f"the tone starts at {start:.4f} s, not at frame {FIRST}'s {(FIRST - 1) / DV_RATE:.4f} s")
    j.check(abs(length - FRAMES / DV_RATE) < 0.003,
            f"the tone lasts {length:.4f} s, not the {FRAMES} frames' {FRAMES / DV_RATE:.4f} s")
    j.quit(j.map.find(MAIN_WINDOW))
