#!/usr/bin/env python3
"""Sound playback through ALSA: the program's default sound device is made an ALSA file device
(the user's ~/.asoundrc) that writes what the program plays into a WAV file beside the data
root, over ALSA's null device, as a sound card would take it. A sox WAV of four short tones 0.4
seconds apart is loaded as the sound item "beeps", opened with "Edit" in the level window's
Sounds content and played with its Play button; after the quit sox reads what was played: the
tones follow each other 0.4 seconds apart and each lasts as long as in the file, so the sound was
neither slowed nor stretched when the playback started."""
import os
import re
import wave

from steps import MAIN_WINDOW, Journey, run

TONES = 4
SPACING = 0.4   # seconds from one tone to the next in the file
TONE = 0.01     # seconds each tone lasts


def tones_heard(path):
    """The tones of a 16-bit mono WAV: (start, length) in seconds of each stretch louder than a
    twentieth of full scale, stretches less than 5 ms apart taken as one."""
    with wave.open(path) as w:
        rate = w.getframerate()
        raw = w.readframes(w.getnframes())
    samples = [int.from_bytes(raw[i:i + 2], "little", signed=True) for i in range(0, len(raw), 2)]
    gap = rate // 200
    found, start, last = [], None, None
    for i, s in enumerate(samples):
        if abs(s) <= 32768 // 20:
            continue
        if start is not None and i - last > gap:
            found.append((start / rate, (last + 1 - start) / rate))
            start = None
        if start is None:
            start = i
        last = i
    if start is not None:
        found.append((start / rate, (last + 1 - start) / rate))
    return found


with Journey("sound_playback") as j:
    main = j.first_start()
    heard = os.path.join(j.folder, "heard.wav")
    with open(os.path.join(j.folder, "home", ".asoundrc"), "w") as config:
        config.write('pcm.!default {\n  type file\n  slave.pcm "null"\n'
                     f'  file "{heard}"\n  format "wav"\n}}\n')
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    beeps = os.path.join(j.folder, "beeps.wav")
    # Each tone 0.2 s into a stretch of SPACING seconds; the stretch repeated, the sound 2 s long.
    run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", beeps, "synth", str(TONE), "sine",
         "1000", "vol", "0.6", "pad", "0.2", f"{SPACING - TONE - 0.2:.2f}", "repeat",
         str(TONES - 1), "pad", "0", "0.4"])
    j.load_item(xsheet, beeps)
    row = j.wait_for('"beeps" in the x-sheet\'s item list', lambda m: next(
        (r for g in m.get(xsheet.id).gadgets for r in g.rows if r.text == "beeps"), None),
        timeout=10)
    j.click(xsheet, row)
    j.click(xsheet, "Edit")
    level = j.window(re.compile(r"^Record: .shot-1."), timeout=10)
    shown = j.wait_for('"beeps" shown in the Sounds content', lambda m: (
        lambda w: w if w and any(r.text == "beeps" and "current" in r.flags
                                 for g in w.gadgets for r in g.rows)
        and w.gadget("Print", "button") else None)(m.get(level.id)), timeout=10)

    # Play, Stop and Continue: the glyph buttons left of "Print" on its row.
    printing = shown.gadget("Print", "button")
    glyphs = sorted((g for g in shown.gadgets if g.kind == "button" and not g.text
                     and g.rect[1] == printing.rect[1] and g.rect[2] <= printing.rect[0]),
                    key=lambda g: g.rect[0])
    j.check(len(glyphs) == 3, f"the Sounds content shows {len(glyphs)} glyph buttons before Print")
    j.click(level, glyphs[0])

    # The device file grows as the sound is played: its head tells the rate and the channels
    # (ALSA's file device writes float samples under a PCM head); the sound has been played
    # once the file holds more than its length.
    with wave.open(beeps) as w:
        length = w.getnframes() / w.getframerate()
    device = {}

    def played(_):
        if not os.path.exists(heard):
            return False
        with open(heard, "rb") as f:
            data = f.read()
        at, start = data.find(b"fmt "), data.find(b"data")
        if at < 0 or start < 0 or len(data) < start + 8:
            return False
        device.update(channels=int.from_bytes(data[at + 10:at + 12], "little"),
                      rate=int.from_bytes(data[at + 12:at + 16], "little"), data=data[start + 8:])
        frame_bytes = 4 * device["channels"]
        return device["rate"] and len(device["data"]) / (device["rate"] * frame_bytes) > length + 0.1
    j.wait_for("the sound played into the device file", played, timeout=30)
    j.quit(j.map.find(MAIN_WINDOW), answer="Don't save")

    j.step("read what was played with sox")
    samples = os.path.join(j.folder, "heard.f32")
    with open(samples, "wb") as f:
        f.write(device["data"])
    flat = os.path.join(j.folder, "heard16.wav")
    run(["sox", "-t", "f32", "-r", str(device["rate"]), "-c", str(device["channels"]), samples,
         "-r", "44100", "-c", "1", "-b", "16", flat])
    tones = tones_heard(flat)
    j.check(len(tones) == TONES, f"the device played {len(tones)} tones: {tones}")
    starts = [start for start, _ in tones]
    for (a, b) in zip(starts, starts[1:]):
        j.check(abs(b - a - SPACING) < 0.025,
                f"tones played at {[round(s, 4) for s in starts]} s, not {SPACING} s apart")
    for start, took in tones:
        j.check(abs(took - TONE) < 0.002,
                f"the tone at {start:.4f} s lasted {took * 1000:.1f} ms, not {TONE * 1000:.0f} ms")
