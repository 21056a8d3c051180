#!/usr/bin/env python3
"""Pictures of every kind the program reads, in and out: ImageMagick writes one picture of the
movie's size (768x576) for each kind in the table below (BMP of 24 bits, of 8 and 4 bits with a
palette, plain and run-length coded; GIF; PNG of 16 bits, grey and with a palette; JPEG baseline
and progressive; TIFF LZW and grey; run-length Targa) and, with an alpha channel that fades from
opaque at the top to clear at the bottom, PNG of 8 and 16 bits and grey, Targa plain and
run-length, TIFF LZW (with its predictor) and grey. Each is loaded as an item with the x-sheet's
"Load item" and exposed in the next frame of level A; the scene is saved through the scene list's
"Save to file" as a PNG sequence. Each frame must show its file's picture as ImageMagick (for the
Targa files ffmpeg, which keeps to their origin field) reads the file, a picture with alpha laid
over the white the frames show: the same pixels, within the rounding of the JPEG decoders and of
the blend."""
import glob
import os
import re
import subprocess

from steps import PROGRESS, Journey, file_pixels

WIDTH, HEIGHT = 768, 576
PICTURE = ["-seed", "7", "-size", f"{WIDTH}x{HEIGHT}", "plasma:fractal", "-blur", "0x2",
           "-depth", "8"]
# The picture's alpha channel: opaque at the top, clear at the bottom.
FADING = ["(", "-size", f"{WIDTH}x{HEIGHT}", "gradient:white-black", ")", "-alpha", "off",
          "-compose", "copy_opacity", "-composite"]
# (file name, the options ImageMagick writes it with, the format it is written as, the largest
# difference of a channel)
KINDS = [
    ("b24.bmp", [], "bmp3", 0),
    ("b8.bmp", ["-colors", "200"], "bmp3", 0),
    ("b8rle.bmp", ["-colors", "200", "-compress", "RLE"], "bmp3", 0),
    ("b4rle.bmp", ["-colors", "16", "-compress", "RLE"], "bmp3", 0),
    ("anim.gif", ["-colors", "200"], "gif", 0),
    ("p16.png", ["-depth", "16"], "png48", 0),
    ("grey.png", ["-colorspace", "gray", "-define", "png:color-type=0"], "png", 0),
    ("pal.png", ["-colors", "60"], "png8", 0),
    ("base.jpg", ["-quality", "95"], "jpeg", 8),
    ("prog.jpg", ["-quality", "95", "-interlace", "JPEG"], "jpeg", 8),
    ("lzw.tif", ["-compress", "LZW"], "tiff", 0),
    ("grey.tif", ["-colorspace", "gray"], "tiff", 0),
    ("rle.tga", ["-compress", "RLE"], "tga", 0),
]
# The same for pictures with the fading alpha channel, whose difference takes in the blend's
# rounding (and the 16-bit alpha taken to 8 bits by its high byte).
FADING_KINDS = [
    ("rgba.png", [], "png32", 1),
    ("rgba16.png", ["-depth", "16"], "png64", 2),
    ("greya.png", ["-colorspace", "gray", "-define", "png:color-type=4"], "png", 1),
    ("alpha.tga", [], "tga", 1),
    ("alpharle.tga", ["-compress", "RLE"], "tga", 1),
    ("lzwa.tif", ["-compress", "LZW"], "tiff", 1),
    ("greya.tif", ["-colorspace", "gray", "-compress", "none"], "tiff", 1),
]

ALL_KINDS = [(k, False) for k in KINDS] + [(k, True) for k in FADING_KINDS]


def over_white(rgba):
    """Bytes of RGBA pixels laid over white, as RGB."""
    shown = bytearray()
    for i in range(0, len(rgba), 4):
        a = rgba[i + 3]
        shown += bytes((c * a + 255 * (255 - a) + 127) // 255 for c in rgba[i:i + 3])
    return bytes(shown)


with Journey("picture_formats") as j:
    main = j.first_start()
    pictures = os.path.join(j.folder, "pictures")
    paths = []
    for (name, options, kind, _), fading in ALL_KINDS:
        # Each file alone in a folder of its own, whose file list shows it at once.
        folder = os.path.join(pictures, name.replace(".", "_"))
        os.makedirs(folder)
        path = os.path.join(folder, name)
        alpha = FADING if fading else []
        subprocess.run(["convert", *PICTURE, *alpha, *options, f"{kind}:{path}"], check=True,
                       timeout=60)
        paths.append(path)

    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    items = []
    for path in paths:
        before = set(r.text for g in j.current(xsheet).gadgets for r in g.rows)
        j.load_item(xsheet, path)
        added = j.wait_for(f"the item of {os.path.basename(path)}", lambda m: [
            r.text for g in m.get(xsheet.id).gadgets for r in g.rows
            if r.text not in before], timeout=30)
        j.check(len(added) == 1, f"loading {path} added the items {added}")
        items.append(added[0])
    j.check(not [w for w in j.idle().windows if w.title == "Attention!"],
            "a message came while the pictures were loaded")
    table = next(g for g in xsheet.gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    j.type_text(xsheet, "".join(f"{item}\n" for item in items))

    out = os.path.join(j.folder, "out")
    os.makedirs(out)
    j.save_scene_to_file(scenes, out, "formats", "PNG sequence (PTX)", wait=False)
    frames = j.wait_for("the PNG frames", lambda m: (lambda found: found if len(found) == len(
        ALL_KINDS) and not any(PROGRESS.search(w.title) for w in m.windows) else None)(
        sorted(glob.glob(os.path.join(out, "formats", "*.png")))), timeout=120)
    j.idle()

    for ((name, _, _, tolerance), fading), path, frame in zip(ALL_KINDS, paths, frames):
        j.step(f"{os.path.basename(frame)} against {name}")
        wanted = (over_white(file_pixels(j, path, WIDTH, HEIGHT, "rgba")) if fading
                  else file_pixels(j, path, WIDTH, HEIGHT))
        shown = subprocess.run(["convert", frame, "-depth", "8", "rgb:-"], capture_output=True,
                               timeout=60).stdout
        j.check(len(shown) == len(wanted), f"{frame} is not {WIDTH}x{HEIGHT}")
        worst = max(abs(a - b) for a, b in zip(shown, wanted))
        j.check(worst <= tolerance, f"the frame of {name} differs from the file's picture by up "
                                    f"to {worst} in a channel")
    j.quit(j.map.find(re.compile(r"^Tamlo Animation ")), answer="Don't save")
