#!/usr/bin/env python3
"""A long image sequence written in the background keeps the program answering: a movie of the
Full HD preset (1920 x 1080), a scene of eight levels each changing between two 1920 x 1080
pictures (ImageMagick's plasma) every frame, saved with the scene list's "Save to file" as a TGA
sequence in the "Final" render mode. While the progress window is open the main window is
pinged again and again; the longest answer and the answers over 100 ms are logged (the time is
the machine's, so it is not checked). Every frame file is written whole: ImageMagick reads each
as a 1920 x 1080 picture, all files are of one length, and the first two frames show the two
pictures (each nearer its own picture than the other, the frames being grained)."""
import glob
import os
import subprocess

from steps import PROGRESS, Journey, files_bytes

PRESET = "1920x1080@24 Full HD"
LEVELS = 8
FRAMES = 16


def rmse(a, b):
    """ImageMagick's root mean square difference of two pictures, 0 to 1."""
    done = subprocess.run(["compare", "-metric", "RMSE", a, b, "null:"], capture_output=True,
                          text=True, timeout=120)
    return float(done.stderr.split("(")[1].split(")")[0])


with Journey("sequence_save_answers") as j:
    main = j.first_start()
    movies = j.movies_dialog(main, "Unnamed")
    j.replace_text(movies, j.field_after(movies, "Name:"), "Full")
    j.choose(movies, "New", PRESET)
    j.wait_for('the new movie "Full" chosen', lambda m: any(
        r.text == "Full" and "current" in r.flags for g in m.get(movies.id).gadgets
        for r in g.rows), timeout=10)
    j.click(movies, "OK.")
    j.gone(movies)

    scenes, xsheet = j.new_scene_xsheet(main, "heavy")
    pictures = []
    for name, seed in (("pa", 3), ("pb", 9)):
        path = os.path.join(j.folder, f"{name}.png")
        pictures.append(path)
        subprocess.run(["convert", "-size", "1920x1080", "-seed", str(seed), "plasma:fractal",
                        path], check=True, timeout=120)
        j.load_item(xsheet, path)
    # From A1 down each level in turn, back up to the first row and on to the next level.
    table = next(g for g in xsheet.gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    for column in range(LEVELS):
        j.type_text(xsheet, "pa\npb\n" * (FRAMES // 2))
        j.key(xsheet, "Up", times=FRAMES)
        j.key(xsheet, "Right")
    j.idle()
    j.screenshot(xsheet, "levels")

    out = os.path.join(j.folder, "out")
    os.makedirs(out)
    selector = j.scene_file_selector(scenes, out, "frames", "TGA sequence (TTX)")
    j.choose(selector, j.field_after(selector, "Render mode:", "button"), "Final")
    j.screenshot(selector, "options")

    j.step("save the sequence and ping while it is written")
    j.click_unwaited(selector, "Save")
    shown = j.wait_for("the progress window",
                       lambda m: m if m.find(PROGRESS) is not None else None, timeout=60)
    j.screenshot(shown.find(PROGRESS), "progress")
    answers, slow, worst = 0, 0, 0.0
    while shown.find(PROGRESS) is not None:
        shown, took = j.answered_ping()
        answers, slow, worst = answers + 1, slow + int(took > 0.1), max(worst, took)
    print(f"pings {answers} worst {worst * 1000:.0f} ms over 100 ms {slow}", flush=True)
    j.idle()

    frames = sorted(glob.glob(os.path.join(out, "frames", "*.tga")))
    j.check(len(frames) == FRAMES, f"the sequence holds {len(frames)} frame files: {frames}")
    for path in frames:
        size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                              text=True, timeout=60).stdout
        j.check(size == "1920 1080", f"ImageMagick reads {os.path.basename(path)} as {size!r}")
    lengths = {len(data) for data in files_bytes(frames).values()}
    j.check(len(lengths) == 1, f"the frame files are not all of one length: {sorted(lengths)}")
    # The first two frames show the two pictures: each is nearer its own than the other.
    for path, own, other in ((frames[0], pictures[0], pictures[1]),
                             (frames[1], pictures[1], pictures[0])):
        near, far = rmse(path, own), rmse(path, other)
        j.check(near < far, f"{os.path.basename(path)} differs from its picture by {near}, "
                            f"from the other by {far}")
    j.quit(main, answer="Don't save")
