#!/usr/bin/env python3
"""DV of a sheet at another rate than the DV system's: the movie's "Frames/sec:" set to 12 in the
Movies dialog, a one-second tone made by sox loaded as the sound item "tone" and typed into
frames 50 to 61 of level A, the scene saved with the scene list's "Save to file" as "DV/DVCAM
(AVI)". ffprobe reads a PAL DV video stream of 25 frames a second that lasts as long as the 61
frames of the sheet at 12 a second (each picture written about twice), with a sound stream as
long, and ffmpeg's copy of the sound holds the tone at frame 50's time at 12 frames a second,
for the second of its 12 frames. Written a DV frame for each frame of the sheet, the movie
played twice as fast, its sound pitched up an octave. Saved again with "Add 1 second clappers",
the clap frame holds for the second of silence the sound begins with, 25 DV frames, and the
tone comes a second later; the clap frame was one frame of the sheet while the sound began 25
frames of the sheet later, so the sound came late and its end was cut off."""
import os
import subprocess
import wave

from steps import MAIN_WINDOW, Journey, dark_frames, run

FIRST, FRAMES = 50, 12  # the frames of the sheet the tone is exposed in
SHEET_RATE, DV_RATE = 12, 25
SHEET_FRAMES = FIRST - 1 + FRAMES
DV_FRAMES = -(-SHEET_FRAMES * DV_RATE // SHEET_RATE)  # rounded up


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
    j.replace_text(movies, j.field_after(movies, "Frames/sec:"), f"{SHEET_RATE}\n")
    j.check(j.field_after(j.idle().get(movies.id), "Frames/sec:").text == str(SHEET_RATE),
            f"the movie's rate is not {SHEET_RATE}")
    j.click(movies, "OK.")
    j.gone(movies)

    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    tone = os.path.join(j.folder, "tone.wav")
    run(["sox", "-n", "-r", "48000", "-c", "1", "-b", "16", tone, "synth",
         str(FRAMES / SHEET_RATE), "sine", "1000", "vol", "0.5"])
    j.saved_exposed(xsheet, tone, FRAMES, empty=FIRST - 1)

    for clappers in (False, True):
        # With "Add 1 second clappers" the clap frame holds for a second (12 frames of the sheet,
        # 25 DV frames) and the sound begins after a second of silence.
        lead = DV_RATE if clappers else 0
        movie = j.movie_to_file(scenes, "shot.avi", "DV/DVCAM (AVI)",
                                "clappers" if clappers else "plain",
                                ("Add 1 second clappers",) if clappers else ())

        j.step("read the DV file with ffprobe, its pictures and its sound with ffmpeg")
        streams = run(["ffprobe", "-v", "error", "-show_entries",
                       "stream=codec_type,codec_name,r_frame_rate,nb_frames,sample_rate", "-of",
                       "compact=nokey=0", movie]).splitlines()
        fields = [dict(f.split("=", 1) for f in s.split("|")[1:]) for s in streams]
        video = next((s for s in fields if s.get("codec_type") == "video"), {})
        frames = DV_FRAMES + lead
        j.check(video.get("codec_name") == "dvvideo" and
                video.get("r_frame_rate") == f"{DV_RATE}/1" and
                video.get("nb_frames") == str(frames),
                f"ffprobe reads the video stream as {video!r}, not {frames} frames")
        audio = next((s for s in fields if s.get("codec_type") == "audio"), {})
        j.check(audio.get("sample_rate") == "48000",
                f"ffprobe reads no 48 kHz sound stream: {streams}")
        if clappers:
            # The clap frame is dark, the empty frames of the sheet white.
            dark = dark_frames(movie)
            j.check(dark[:lead + 1] == [True] * lead + [False],
                    f"the clap frame shows in {dark.count(True)} DV frames, not {lead}")
        heard = os.path.join(os.path.dirname(movie), "heard.wav")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", movie, "-vn", "-ac", "1", "-c:a",
                        "pcm_s16le", heard], check=True, timeout=60)
        with wave.open(heard) as w:
            sound_seconds = w.getnframes() / w.getframerate()
        j.check(abs(sound_seconds - frames / DV_RATE) < 0.05,
                f"the sound lasts {sound_seconds:.3f} s, the pictures {frames / DV_RATE:.3f} s")
        start, length = tone_heard(j, heard)
        due = lead / DV_RATE + (FIRST - 1) / SHEET_RATE
        j.check(abs(start - due) < 0.003,
                f"the tone starts at {start:.4f} s, not at frame {FIRST}'s {due:.4f} s")
        j.check(abs(length - FRAMES / SHEET_RATE) < 0.003,
                f"the tone lasts {length:.4f} s, not the {FRAMES} frames' {FRAMES / SHEET_RATE:.4f} s")
    j.quit(j.map.find(MAIN_WINDOW))
