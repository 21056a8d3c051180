#!/usr/bin/env python3
"""JPEG hold: a photograph-like drawing (ImageMagick's plasma, as big as the frame) held for 12
frames and rendered with the x-sheet's render-file dialog as a JPEG sequence, a file for every
frame. The hold is composed and encoded once; its other frames are the same file written again,
one a step, while the program goes on answering (the longest answer is logged). Every frame
file then holds the same bytes as the first, ImageMagick reads each as a 768x576 JPEG, and the
first is the drawing within JPEG's loss."""
import glob
import os
import subprocess

from steps import Journey, run

FRAMES = 12


with Journey("jpeg_hold") as j:
    main = j.first_start()
    _, xsheet = j.new_scene_xsheet(main, "shot-1")
    drawing = os.path.join(j.folder, "plate.png")
    run(["convert", "-size", "768x576", "-seed", "7", "plasma:fractal", drawing])
    j.load_exposed(xsheet, drawing, FRAMES)
    j.key(xsheet, "Escape")

    folder = os.path.join(j.folder, "jpeg")
    j.click(xsheet, "Save", "button", held=("ctrl",))
    dialog = j.window("Render file", timeout=10)
    j.replace_text(dialog, j.field_after(dialog, "Folder:"), folder)
    j.choose(dialog, "BMP sequence (BTX)", "JPEG sequence (JTX)")
    j.click(dialog, "Save")
    j.gone(dialog)
    j.step("ping while the frames are written")
    frames, worst, answers = [], 0.0, 0
    while len(frames) < FRAMES:
        _, took = j.answered_ping()
        worst = max(worst, took)
        answers += 1
        frames = sorted(glob.glob(os.path.join(folder, "*.jpg")))
    # The time is the machine's: it shows in the log and is not checked.
    print(f"{answers} answers while the frames were written; the worst wait took "
          f"{worst * 1000:.0f} ms", flush=True)
    j.idle()

    frames = sorted(glob.glob(os.path.join(folder, "*.jpg")))
    j.check(len(frames) == FRAMES, f"{len(frames)} frame files were written, not {FRAMES}")
    with open(frames[0], "rb") as f:
        first = f.read()
    for frame in frames:
        shown = subprocess.run(["identify", "-format", "%m %w %h", frame], capture_output=True,
                               text=True)
        j.check(shown.returncode == 0 and shown.stdout == "JPEG 768 576",
                f"identify reads {frame} as {shown.stdout!r}{shown.stderr}")
        with open(frame, "rb") as f:
            j.check(f.read() == first, f"{os.path.basename(frame)} is not the same file as "
                    f"{os.path.basename(frames[0])}")
    compared = subprocess.run(["compare", "-metric", "PSNR", frames[0], drawing, "null:"],
                              capture_output=True, text=True)
    psnr = compared.stderr.split()[0] if compared.stderr.split() else ""
    j.step(f"the first frame against the drawing: {psnr} dB")
    j.check(psnr.replace(".", "", 1).isdigit() and float(psnr) > 30,
            f"the first frame is not the drawing: PSNR {compared.stderr.strip()}")
    j.quit(main, answer="Don't save")
