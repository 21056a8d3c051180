#!/usr/bin/env python3
"""Sounds exchanged with other programs, loaded with the x-sheet's "Load item" and saved with its
"Save item": sox writes a mono and a stereo IFF-8SVX sound; each loads as a sound item and its
WAV and 8SVX files hold the same samples as the file sox wrote (sox reads all three), and at the
rate typed into the selector's "Rate [Hz]:" they hold the sound converted to it. An 8SVX
file cut off inside its samples is refused with the load-failure message and leaves no item.
A MohoSwitch lip-sync file as another program writes it (lines ended by CR LF, frames left out
where the mouth holds) loads as a sound item whose markers give the same MohoSwitch lines when
it is saved again, and an SRT subtitle file that ffmpeg reads with one subtitle for each word,
from the word's frame up to the frame before the next word."""
import os
import re
import subprocess

from steps import Journey

MOHO_LINES = ["1 rest", "3 AI", "7 O", "9 E", "12 rest"]
FRAME_MS = 40  # 25 frames a second


def raw_samples(j, path):
    """The file's samples as sox reads them: signed 8-bit bytes, channels interleaved."""
    result = subprocess.run(["sox", path, "-t", "raw", "-e", "signed", "-b", "8", "-"],
                            capture_output=True, timeout=60)
    j.check(result.returncode == 0, f"sox cannot read {path}: {result.stderr[:200]!r}")
    return result.stdout


def sox_info(j, path, option):
    return subprocess.run(["soxi", option, path], capture_output=True, text=True,
                          timeout=60).stdout.strip()


def save_item(j, xsheet, item, kind, path, rate=None):
    """Saves the listed item with "Save item" as a file of that kind, with a rate the sound is
    converted to typed into "Rate [Hz]:"; waits for the file."""
    row = next(r for g in j.current(xsheet).gadgets for r in g.rows if r.text == item)
    j.click(xsheet, row)
    j.click(xsheet, "Save item")
    selector = j.window("Item to file", timeout=10)
    j.replace_text(selector, j.field_after(selector, "Path:"), os.path.dirname(path) + "\n")
    j.choose(selector, j.field_after(selector, "File type:", "button"), kind)
    j.replace_text(selector, j.field_after(selector, "File:"), os.path.basename(path))
    if rate:
        j.replace_text(selector, j.field_after(selector, "Rate [Hz]:"), str(rate))
    j.click(selector, "Save", "button")
    j.gone(selector)
    j.wait_for(f"the file {path}", lambda m: os.path.exists(path), timeout=20)
    j.check(not [w for w in j.idle().windows if w.title == "Attention!"],
            f"a message came when {item} was saved as {kind}")


def listed(j, xsheet):
    return [r.text for g in j.current(xsheet).gadgets for r in g.rows]


def srt_entries(text):
    """(start ms, end ms, text lines) of every entry of an SRT text."""
    entries = []
    for block in re.split(r"\n\s*\n", text.strip()):
        lines = block.splitlines()
        start, end = re.findall(r"(\d+):(\d+):(\d+)[,.](\d+)", lines[1])
        to_ms = lambda t: ((int(t[0]) * 60 + int(t[1])) * 60 + int(t[2])) * 1000 + int(t[3])
        entries.append((to_ms(start), to_ms(end), lines[2:]))
    return entries


with Journey("sound_exchange") as j:
    main = j.first_start()
    sounds = os.path.join(j.folder, "sounds")
    out = os.path.join(j.folder, "out")
    os.makedirs(sounds)
    os.makedirs(out)
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")

    made = {"tone": ["-r", "22050", "-c", "1", "synth", "1.0", "sine", "440"],
            "duet": ["-r", "11025", "-c", "2", "synth", "0.5", "sine", "300", "sine", "600"]}
    for name, synth in made.items():
        path = os.path.join(sounds, f"{name}.8svx")
        subprocess.run(["sox", "-n", *synth[:4], "-b", "8", path, *synth[4:], "gain", "-3"],
                       check=True, timeout=60)
        j.load_item(xsheet, path)
        j.check(not [w for w in j.idle().windows if w.title == "Attention!"],
                f"a message came while {name}.8svx was loaded")
        j.check(name in listed(j, xsheet), f"the x-sheet lists {listed(j, xsheet)}")
        wanted = raw_samples(j, path)
        for kind, extension in (("WAV", "wav"), ("IFF-8SVX (8SV)", "8svx")):
            written = os.path.join(out, f"{name}.{extension}")
            save_item(j, xsheet, name, kind, written)
            j.step(f"{name}.{extension} against {name}.8svx")
            for option in ("-r", "-c"):
                j.check(sox_info(j, written, option) == sox_info(j, path, option),
                        f"{written} has soxi {option} {sox_info(j, written, option)}")
            j.check(raw_samples(j, written) == wanted,
                    f"the samples of {written} differ from those of {path}")
    # The rate typed in the selector: the sound is converted to it, one second still.
    for kind, extension in (("WAV", "wav"), ("IFF-8SVX (8SV)", "8svx")):
        written = os.path.join(out, f"tone11k.{extension}")
        save_item(j, xsheet, "tone", kind, written, rate=11025)
        j.check(sox_info(j, written, "-r") == "11025" and sox_info(j, written, "-s") == "11025",
                f"{written} holds {sox_info(j, written, '-s')} samples at "
                f"{sox_info(j, written, '-r')} Hz")

    cut = os.path.join(sounds, "cut.8svx")
    with open(os.path.join(sounds, "tone.8svx"), "rb") as whole, open(cut, "wb") as part:
        data = whole.read()
        part.write(data[:len(data) * 6 // 10])
    j.load_item(xsheet, cut)
    message = j.window("Attention!", timeout=30)
    text = j.current(message).message()
    j.check("cut.8svx" in text.replace(" ", "") and text.startswith("Failed to load file"),
            f"the message after the cut-off 8SVX file says {text!r}")
    j.click(message, "OK.")
    j.gone(message)
    j.check("cut" not in listed(j, xsheet), f"the cut-off file left an item: {listed(j, xsheet)}")

    lips = os.path.join(sounds, "lips.dat")
    with open(lips, "wb") as f:
        f.write(("MohoSwitch1\r\n" + "".join(f"{line}\r\n" for line in MOHO_LINES)).encode())
    j.load_item(xsheet, lips)
    j.check(not [w for w in j.idle().windows if w.title == "Attention!"],
            "a message came while the MohoSwitch file was loaded")
    j.check("lips" in listed(j, xsheet), f"the x-sheet lists {listed(j, xsheet)}")
    again = os.path.join(out, "lips.dat")
    save_item(j, xsheet, "lips", "MohoSwitch (DAT)", again)
    written = open(again, "rb").read().decode()
    j.check(written.split("\n") == ["MohoSwitch1", *MOHO_LINES, ""],
            f"the MohoSwitch file saved again reads {written!r}")
    subtitles = os.path.join(out, "lips.srt")
    save_item(j, xsheet, "lips", "Subtitle (SRT)", subtitles)
    read = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", subtitles, "-f", "srt", "-"],
                          capture_output=True, text=True, timeout=60)
    j.check(read.returncode == 0 and read.stdout, f"ffmpeg cannot read {subtitles}: {read.stderr}")
    # A subtitle runs from a quarter frame before its first frame's start to a quarter frame
    # before the start of the frame after its last.
    shown = [(lines, (start + FRAME_MS // 4) // FRAME_MS + 1, (end + FRAME_MS // 4) // FRAME_MS)
             for start, end, lines in srt_entries(read.stdout)]
    frames = [int(line.split()[0]) for line in MOHO_LINES]
    wanted = [([line.split()[1]], first, last - 1)
              for line, first, last in zip(MOHO_LINES, frames, frames[1:] + [frames[-1] + 1])]
    j.check(shown == wanted, f"the subtitles (lines, first and last frame) are {shown}")
    j.quit(main, answer="Don't save")
