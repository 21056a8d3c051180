#!/usr/bin/env python3
"""A picture item of an odd size (37x23, its cover rising from fully transparent at the left to
nearly opaque at the right; ImageMagick writes it as PNG) saved with the x-sheet's "Save item"
in each kind below. ImageMagick (ffmpeg for the Targa file, which keeps to its origin field)
reads every file at the picture's size: the kinds that keep transparency hold the picture's
colours and cover; BMP and JPEG files, which keep none, hold the picture laid over white paper
(the level names no background), within the JPEG coder's rounding."""
import os
import subprocess

from steps import Journey, file_pixels

WIDTH, HEIGHT = 37, 23
# (file type, extension, keeps transparency, the largest difference of a channel)
KINDS = [("PNG (PNG)", "png", True, 0), ("Targa (TGA)", "tga", True, 0),
         ("Tiff (TIF)", "tif", True, 0), ("BMP", "bmp", False, 1), ("JPEG (JPG)", "jpg", False, 8)]


def on_white(pixel):
    *colour, cover = pixel
    return [(c * cover + 255 * (255 - cover)) // 255 for c in colour] + [255]


with Journey("item_save_formats") as j:
    main = j.first_start()
    source = os.path.join(j.folder, "ramp.png")
    out = os.path.join(j.folder, "out")
    os.makedirs(out)
    subprocess.run(["convert", "-seed", "4", "-size", f"{WIDTH}x{HEIGHT}", "plasma:fractal",
                    "-depth", "8", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel",
                    f"png32:{source}"], check=True, timeout=60)
    wanted = file_pixels(j, source, WIDTH, HEIGHT, "rgba")
    pixels = [list(wanted[i:i + 4]) for i in range(0, len(wanted), 4)]

    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.load_item(xsheet, source)
    for kind, extension, keeps, tolerance in KINDS:
        row = next(r for g in j.current(xsheet).gadgets for r in g.rows if r.text == "ramp")
        j.click(xsheet, row)
        j.click(xsheet, "Save item")
        selector = j.window("Item to file", timeout=10)
        j.replace_text(selector, j.field_after(selector, "Path:"), out + "\n")
        j.choose(selector, j.field_after(selector, "File type:", "button"), kind)
        j.replace_text(selector, j.field_after(selector, "File:"), f"ramp.{extension}")
        j.click(selector, "Save", "button")
        j.gone(selector)
        path = os.path.join(out, f"ramp.{extension}")
        j.wait_for(f"the file {path}", lambda m: os.path.exists(path), timeout=20)
        j.idle()

        j.step(f"ramp.{extension} against the picture")
        written = file_pixels(j, path, WIDTH, HEIGHT, "rgba")
        worst, where = 0, None
        for i, pixel in enumerate(pixels):
            shown = list(written[4 * i:4 * i + 4])
            if keeps and pixel[3] == 0 and shown[3] == 0:
                continue
            expected = pixel if keeps else on_white(pixel)
            difference = max(abs(a - b) for a, b in zip(shown, expected))
            if difference > worst:
                worst, where = difference, (i % WIDTH, i // WIDTH, shown, expected)
        j.check(worst <= tolerance, f"ramp.{extension} differs from the picture by up to {worst} "
                                    f"(at x, y, written, expected: {where})")
    j.quit(main, answer="Don't save")
