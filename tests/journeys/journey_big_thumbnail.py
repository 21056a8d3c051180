#!/usr/bin/env python3
"""Big thumbnail: a scene whose one frame shows a 4000x3000 picture (a JPEG made by ImageMagick,
loaded with "Load item" and typed into the first cell) is saved with the x-sheet's "Save". After
the scene file is written, the scene list's picture of the scene is rendered from the big
picture; that runs in steps under the progress window, so pings are answered while it runs
(the longest answer is logged, not bounded). The stored picture is the picture's: decoded from
the movie's contents file by this journey, it looks like ImageMagick's reduction of the JPEG.
"Remake thumbnails" in the scene list, which renders it again in one go, finds it equal and
leaves the contents file as it was.
"""
import glob
import os
import subprocess
import time

from picture_data import Damaged, expand, unpack_blocks
from steps import PROGRESS, Journey, check_box_point, run

WIDTH, HEIGHT = 64, 48  # the stored size of a 4:3 thumbnail


def contents_files(j):
    """The movie's contents files (its object file in every version) with their bytes."""
    return {p: open(p, "rb").read() for p in glob.glob(os.path.join(j.folder, "movies", "*", "*"))
            if os.path.isfile(p) and not p.endswith((".ba", ".bb", ".bc"))}


def scene_written(j):
    """True once the saved scene file, which holds the big picture, is in place (renamed over
    from the file written beside it)."""
    folder = os.path.join(j.folder, "movies", "*")
    return (not glob.glob(os.path.join(folder, "*.tmp*")) and
            any(os.path.getsize(p) > 5_000_000 for p in glob.glob(os.path.join(folder, "*.ba"))))


def thumbnails(data):
    """The 64 x 48 thumbnail records found in a contents file, decoded to pixel words: a record is
    its 24-bit header word, then its stored picture words."""
    found = []
    for at in range(len(data) - 3):
        word = int.from_bytes(data[at:at + 3], "big")
        if word & 0xF80000 != 0x080000 or word & 0x40000 or (word >> 12) & 0x3F != HEIGHT - 1:
            continue
        count = (word & 0xFFF) + 1
        stored = data[at + 3:at + 3 + 4 * count]
        if len(stored) < 4 * count:
            continue
        words = [int.from_bytes(stored[i:i + 4], "big") for i in range(0, len(stored), 4)]
        try:
            found.append(expand(unpack_blocks(words), WIDTH, HEIGHT))
        except (Damaged, IndexError):
            continue
    return found


def reference(j, picture):
    """ImageMagick's reduction of the picture to the thumbnail's size, as RGB triples."""
    rgb = subprocess.run(["convert", picture, "-resize", f"{WIDTH}x{HEIGHT}!", "-depth", "8", "rgb:-"],
                         capture_output=True, timeout=120, check=True).stdout
    return [tuple(rgb[i:i + 3]) for i in range(0, len(rgb), 3)]


def distance(pixels, expected):
    """The mean difference of a channel between the thumbnail and the reference."""
    total = 0
    for word, rgb in zip(pixels, expected):
        shown = ((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF)
        total += sum(abs(a - b) for a, b in zip(shown, rgb))
    return total / (3 * len(expected))


with Journey("big_thumbnail") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "big")
    picture = os.path.join(j.folder, "backdrop.jpg")
    # A photograph's worth of detail: few equal neighbours, so its stored form is big.
    run(["convert", "-seed", "7", "-size", "800x600", "plasma:", "-resize", "4000x3000!",
         "-quality", "90", picture])
    j.load_exposed(xsheet, picture, frames=1)
    j.idle()

    j.step('click "Save" and ping until the scene and its thumbnail are done')
    point, _ = j._target(xsheet, "Save", None)
    j._pointer_over(xsheet, point)
    j.x.button(1, True)
    j.x.button(1, False)
    j.x.sync()
    written = None
    answers, worst = 0, 0.0
    while True:
        shown, took = j.answered_ping()
        if shown.find(PROGRESS) is None:
            break
        if written is None and scene_written(j):
            written = time.monotonic()
        elif written is not None:
            # The scene file is in place: the thumbnail is being rendered.
            answers += 1
            worst = max(worst, took)
        time.sleep(0.01)
    print(f"{answers} answers while the thumbnail was rendered; the worst took "
          f"{worst * 1000:.0f} ms", flush=True)
    j.check(answers >= 1, f"the thumbnail was rendered in one step: {answers} answers meanwhile")
    j.check(not j.current(xsheet).title.startswith("[*]"),
            f'the saved scene\'s window is titled "{j.map.get(xsheet.id).title}"')

    saved = contents_files(j)
    found = [t for data in saved.values() for t in thumbnails(data)]
    j.check(found, f"no thumbnail of {WIDTH}x{HEIGHT} in the contents files {sorted(saved)}")
    expected = reference(j, picture)
    off = min(distance(t, expected) for t in found)
    print(f"the thumbnail differs from ImageMagick's reduction by {off:.1f} a channel", flush=True)
    j.check(off < 12, f"the thumbnail is not the picture: it differs by {off:.1f} a channel")

    j.step("remake the thumbnails in one go")
    row = next(r for g in j.current(scenes).gadgets for r in g.rows if r.text == "big")
    j.popup_choose(scenes, row, "Remake thumbnails")
    j.wait_for("the remake done", lambda m: m.find(PROGRESS) is None, timeout=120)
    j.idle()
    j.check(contents_files(j) == saved, "the thumbnail rendered in one go differs from the stepped "
            f"one: the contents files {sorted(saved)} changed")
    j.click(scenes, check_box_point(j, scenes, "Thumbnails"))
    j.idle()
    j.screenshot(scenes, "scene_list")
