#!/usr/bin/env python3
"""Render file: the x-sheet's render-file dialog (Ctrl and a click on "Save") cancelled after the
folder was typed writes nothing; then TGA with the soundtrack: ImageMagick reads every frame the
list names and soxi the soundtrack, which follows the frames written in the background; then
JPEG: as many frames as TGA, every one a JPEG picture."""
import glob
import os
import subprocess

from steps import Journey


def render_dialog(j, xsheet, folder):
    """Opens the dialog and types the folder into its field without handing it in."""
    j.click(xsheet, "Save", "button", held=("ctrl",))
    dialog = j.window("Render file", timeout=10)
    j.replace_text(dialog, j.field_after(dialog, "Folder:"), folder)
    return dialog


def frames_read(j, pattern, kind):
    """The frames that match the pattern, each read by ImageMagick as the kind."""
    frames = sorted(glob.glob(pattern))
    j.check(frames, f"no frames {pattern} were written")
    for frame in frames:
        shown = subprocess.run(["identify", "-format", "%m %w %h\\n", frame], capture_output=True,
                               text=True)
        j.check(shown.returncode == 0 and shown.stdout.split()[:1] == [kind],
                f"identify does not read {frame} as {kind}: {shown.stdout}{shown.stderr}")
    return frames


with Journey("render_file") as j:
    main = j.first_start()
    xsheet = j.exposed_xsheet(main, "shot-1", 4)

    cancelled = os.path.join(j.folder, "cancelled")
    dialog = render_dialog(j, xsheet, cancelled)
    j.click(dialog, "Cancel")
    j.gone(dialog)
    j.check(not os.path.exists(cancelled), f"Cancel wrote {cancelled}")

    tga = os.path.join(j.folder, "tga")
    dialog = render_dialog(j, xsheet, tga)
    box = dialog.gadget("With soundtrack", "check")
    j.click(dialog, (box.rect[0] + 8, (box.rect[1] + box.rect[3]) // 2))  # a check box answers on its box
    j.choose(dialog, "BMP sequence (BTX)", "TGA sequence (TTX)")
    j.screenshot(dialog, "tga_chosen")
    j.click(dialog, "Save")
    j.gone(dialog)
    j.wait_for("the TGA list", lambda m: os.path.exists(os.path.join(tga, "tga.ttx")), timeout=30)
    # The frames are written in the background; the soundtrack follows the last of them.
    sound = os.path.join(tga, "sndtrack.wav")
    j.wait_for("the soundtrack after the TGA frames", lambda m: os.path.exists(sound), timeout=60)
    j.idle()
    tga_frames = frames_read(j, os.path.join(tga, "*.tga"), "TGA")
    j.check(not glob.glob(os.path.join(tga, "*.bmp")), "BMP frames were written for TGA")
    soxi = subprocess.run(["soxi", "-t", sound], capture_output=True, text=True)
    j.check(soxi.returncode == 0 and soxi.stdout.strip() == "wav",
            f"soxi does not read the soundtrack as WAV: {soxi.stdout}{soxi.stderr}")
    samples = subprocess.run(["soxi", "-s", sound], capture_output=True, text=True).stdout.strip()
    j.check(samples.isdigit() and int(samples) > 0, f"the soundtrack holds {samples!r} samples")

    jpeg = os.path.join(j.folder, "jpeg")
    dialog = render_dialog(j, xsheet, jpeg)
    j.choose(dialog, "TGA sequence (TTX)", "JPEG sequence (JTX)")
    j.click(dialog, "Save")
    j.gone(dialog)
    j.wait_for("the JPEG list", lambda m: os.path.exists(os.path.join(jpeg, "jpeg.jtx")), timeout=30)
    j.wait_for("as many JPEG frames as TGA frames",
               lambda m: len(glob.glob(os.path.join(jpeg, "*.jpg"))) == len(tga_frames), timeout=60)
    j.idle()
    frames_read(j, os.path.join(jpeg, "*.jp*g"), "JPEG")
    j.quit(main, answer="Don't save")
