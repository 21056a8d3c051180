#!/usr/bin/env python3
"""AVI sound: the movie's "Frames/sec:" set to 24 in the Movies dialog (918.75 sound samples a
frame, so the one-second sound spans of the writer do not fall on frame ends), a two-second
44.1 kHz stereo sound made by sox (440 Hz on the left, 660 Hz on the right) loaded as the sound
item "tone" and typed into the 48 frames of level A, the scene saved with the scene list's "Save
to file" as "AVI". ffprobe reads one RLE video stream of 48 frames and one PCM sound stream at
22,050 Hz, the AVI writer's one sound rate, in two channels, 44,100 samples long: the two
seconds of the 48 frames. ffmpeg's copy of the sound holds each channel's tone at its pitch and
at the level sox gave it, as one unbroken sine from the first sample to the last: a sample lost
or doubled where one span of the writer meets the next breaks the sine there. Saved again with
"Add 1 second clappers", the clapper board shows in the first second's 24 frames and the tone
begins after a second of silence; the board was coded in the colours the writer had counted in
the sheet's frames alone, so on the blank sheet it came out blank white."""
import array
import math
import os
import subprocess
import wave

from steps import MAIN_WINDOW, Journey, dark_frames, run

FPS, FRAMES = 24, 48
SOURCE_RATE, AVI_RATE = 44100, 22050
TONES = (440, 660)  # left, right
LEVEL = 0.5


def channels_of(path):
    """The rate and the 16-bit samples of each channel of the WAV file."""
    with wave.open(path) as w:
        rate, count = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    return rate, [samples[c::count] for c in range(count)]


def pitch(samples, rate):
    """The frequency from the zero crossings between the first and the last."""
    crossings = [i for i in range(1, len(samples)) if (samples[i - 1] < 0) != (samples[i] < 0)]
    return (len(crossings) - 1) / 2 / ((crossings[-1] - crossings[0]) / rate)


def breaks(samples, rate, tone):
    """The positions where the samples leave the sine of the tone: a sine's next sample is
    2 cos(w) times the current one less the one before, within the rounding of the samples."""
    k = 2 * math.cos(2 * math.pi * tone / rate)
    return [i for i in range(1, len(samples) - 1)
            if abs(samples[i + 1] - (k * samples[i] - samples[i - 1])) > 300]


with Journey("avi_sound") as j:
    main = j.first_start()
    movies = j.movies_dialog(main, "Unnamed")
    j.replace_text(movies, j.field_after(movies, "Frames/sec:"), f"{FPS}\n")
    j.check(j.field_after(j.idle().get(movies.id), "Frames/sec:").text == str(FPS),
            f"the movie's rate is not {FPS}")
    j.click(movies, "OK.")
    j.gone(movies)

    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    tone = os.path.join(j.folder, "tone.wav")
    run(["sox", "-n", "-r", str(SOURCE_RATE), "-c", "2", "-b", "16", tone, "synth",
         str(FRAMES / FPS), "sine", str(TONES[0]), "sine", str(TONES[1]), "vol", str(LEVEL)])
    j.load_item(xsheet, tone)
    table = next(g for g in xsheet.gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    j.type_text(xsheet, "tone\n" * FRAMES)
    j.key(xsheet, "Escape")
    j.click(xsheet, "Save")
    j.saved(xsheet)

    movie = j.movie_to_file(scenes, "shot.avi", "AVI")

    j.step("read the AVI with ffprobe and its sound with ffmpeg")
    streams = run(["ffprobe", "-v", "error", "-show_entries",
                   "stream=codec_type,codec_name,sample_rate,channels,nb_frames", "-of",
                   "compact=nokey=0", movie]).splitlines()
    video = [s for s in streams if "codec_type=video" in s]
    sound = [s for s in streams if "codec_type=audio" in s]
    j.check(len(video) == 1 and "codec_name=msrle" in video[0] and
            f"nb_frames={FRAMES}" in video[0], f"ffprobe reads the video streams as {video}")
    samples = FRAMES * AVI_RATE // FPS
    j.check(len(sound) == 1 and f"sample_rate={AVI_RATE}" in sound[0] and "channels=2" in sound[0]
            and f"nb_frames={samples}" in sound[0],
            f"ffprobe reads the sound streams as {sound}, not one of {samples} samples at "
            f"{AVI_RATE} Hz in 2 channels")
    heard = os.path.join(j.folder, "heard.wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", movie, "-vn", "-c:a", "pcm_s16le",
                    heard], check=True, timeout=60)
    rate, channels = channels_of(heard)
    j.check(rate == AVI_RATE and len(channels) == 2 and
            all(len(c) == samples for c in channels),
            f"ffmpeg copies {[len(c) for c in channels]} samples at {rate} Hz")
    for side, samples_of, tone_of in zip(("left", "right"), channels, TONES):
        heard_pitch = pitch(samples_of, rate)
        j.check(abs(heard_pitch - tone_of) < 1,
                f"the {side} channel sounds at {heard_pitch:.1f} Hz, not at {tone_of} Hz")
        peak = max(abs(v) for v in samples_of) / 32768
        j.check(abs(peak - LEVEL) < 0.02, f"the {side} channel peaks at {peak:.3f}, not {LEVEL}")
        broken = breaks(samples_of, rate, tone_of)
        j.check(not broken, f"the {side} channel's sine breaks at the samples {broken[:10]}")

    # Saved again with "Add 1 second clappers": the clapper board (white writing on black) shows
    # for the first second's frames and the sound begins after a second of silence.
    movie = j.movie_to_file(scenes, "shot.avi", "AVI", "clappers", ("Add 1 second clappers",))
    j.step("read the AVI's pictures and its sound with ffmpeg")
    dark = dark_frames(movie)
    j.check(len(dark) == FRAMES + FPS and dark[:FPS + 1] == [True] * FPS + [False],
            f"of {len(dark)} frames the clapper board shows in {dark.count(True)}, not in the "
            f"first {FPS} of {FRAMES + FPS}")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", movie, "-vn", "-c:a", "pcm_s16le",
                    heard], check=True, timeout=60)
    rate, channels = channels_of(heard)
    first = next((i for i, v in enumerate(channels[0]) if abs(v) > 3277), None)
    j.check(first is not None and abs(first / rate - 1) < 0.003,
            f"the tone begins at sample {first}, not after the second of silence")
    j.quit(j.map.find(MAIN_WINDOW))
