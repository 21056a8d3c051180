#!/usr/bin/env python3
"""Outputs cut short. A scene of 50 frames of a four-colour picture is put out in two ways, each
made once whole and checked, then made again into the same folder while the program may write
files of no more than a given size, so that a write fails part-way through one file, as on a
full disk:
- the scene list's "Save to file" as a TGA sequence, limit 1,000,000 bytes: the first frame
  (1,327,122 bytes) outgrows it; every frame is read back by ffmpeg as the picture;
- the x-sheet's render-file dialog (Ctrl and a click on "Save") as JPEG frames with the
  soundtrack, limit 25,000 bytes: the frames fit, the soundtrack of two seconds does not; soxi
  reads the soundtrack as two seconds of WAV.
The program goes on running and tells a write error; every file of the whole output is still in
the folder as it was, none cut short, and nothing is left beside them. With the limit lifted the
same output is made again, whole; a start of the program on the same data root then opens its
main window."""
import os
import re
import resource
import subprocess

from steps import PROGRESS, Journey

WIDTH, HEIGHT = 768, 576
# The picture's four quarters, top left, top right, bottom left, bottom right.
QUARTERS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]
FRAMES = 50


def listed_frames(folder):
    """The frame files the TGA sequence's list names, in the order of its lines, or None while
    there is no list."""
    lists = [n for n in os.listdir(folder) if n.endswith(".ttx")] if os.path.isdir(folder) else []
    if len(lists) != 1:
        return None
    with open(os.path.join(folder, lists[0]), encoding="latin-1") as f:
        return [line.split(":", 1)[1].strip() for line in f if "\t:" in line]


def rendered_frames(folder):
    """The JPEG frames of the render, once its soundtrack follows them."""
    if not os.path.exists(os.path.join(folder, "sndtrack.wav")):
        return None
    return sorted(n for n in os.listdir(folder) if n.endswith(".jpg"))


def shown_quarters(j, path):
    """The colours ffmpeg reads at the middle of each quarter of the frame file."""
    result = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                             "rgb24", "-"], capture_output=True, timeout=60)
    j.check(result.returncode == 0 and len(result.stdout) == 3 * WIDTH * HEIGHT,
            f"ffmpeg does not read {os.path.basename(path)} as a {WIDTH}x{HEIGHT} picture: "
            f"{result.stderr.decode(errors='replace')[:300]}")
    colours = []
    for y in (HEIGHT // 4, 3 * HEIGHT // 4):
        for x in (WIDTH // 4, 3 * WIDTH // 4):
            i = 3 * (y * WIDTH + x)
            colours.append(tuple(result.stdout[i:i + 3]))
    return colours


def near(colours, wanted, tolerance):
    return all(abs(a - b) <= tolerance for c, w in zip(colours, wanted) for a, b in zip(c, w))


def tga_sequence(j, out):
    """The scene list's "Save to file" as a TGA sequence: answers the folder of the frames."""
    scenes = j.map.find(re.compile(r"^Scenes of movie: "))
    j.save_scene_to_file(scenes, out, "shot1", "TGA sequence (TTX)", wait=False)
    return os.path.join(out, "shot1"), listed_frames


def rendered_jpeg(j, out):
    """The render-file dialog's JPEG frames with the soundtrack: answers their folder."""
    xsheet = j.map.find(re.compile(r'Exposure sheet: "shot-1"'))
    j.click(xsheet, "Save", "button", held=("ctrl",))
    dialog = j.window("Render file", timeout=10)
    j.replace_text(dialog, j.field_after(dialog, "Folder:"), out)
    box = j.current(dialog).gadget("With soundtrack", "check")
    if "on" not in box.flags:
        j.click(dialog, (box.rect[0] + 8, (box.rect[1] + box.rect[3]) // 2))
    kind = j.field_after(j.current(dialog), "File type:", "button")
    if kind.text != "JPEG sequence (JTX)":
        j.choose(dialog, kind, "JPEG sequence (JTX)")
    j.click(dialog, "Save")
    return out, rendered_frames


def whole_tga(j, folder, names):
    for name in names:
        colours = shown_quarters(j, os.path.join(folder, name))
        j.check(colours == QUARTERS, f"{name} shows {colours}, not the picture's {QUARTERS}")


def whole_jpeg(j, folder, names):
    for name in names:
        colours = shown_quarters(j, os.path.join(folder, name))
        j.check(near(colours, QUARTERS, 8), f"{name} shows {colours}, not {QUARTERS}")
    sound = os.path.join(folder, "sndtrack.wav")
    j.check(os.path.exists(sound), "no soundtrack was written")
    soxi = subprocess.run(["soxi", "-D", sound], capture_output=True, text=True, timeout=60)
    j.check(soxi.returncode == 0 and abs(float(soxi.stdout or 0) - FRAMES / 25) < 0.01,
            f"soxi does not read the soundtrack as {FRAMES / 25} s of WAV: "
            f"{soxi.stdout}{soxi.stderr}")


# (output, its check of a whole output, the file size limit that kills the program in it)
OUTPUTS = [(tga_sequence, whole_tga, 1_000_000), (rendered_jpeg, whole_jpeg, 25_000)]


def scene_with_picture(j, main):
    """The scene "shot-1" with the picture exposed for every frame, saved; answers the scene
    list and the x-sheet window."""
    picture = os.path.join(j.folder, "pictures", "quarters.png")
    os.makedirs(os.path.dirname(picture))
    draw = []
    for (r, g, b), (x, y) in zip(QUARTERS, [(0, 0), (1, 0), (0, 1), (1, 1)]):
        draw += ["-fill", f"rgb({r},{g},{b})", "-draw",
                 f"rectangle {x * WIDTH // 2},{y * HEIGHT // 2} "
                 f"{(x + 1) * WIDTH // 2 - 1},{(y + 1) * HEIGHT // 2 - 1}"]
    subprocess.run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:white", *draw, picture],
                   check=True, timeout=60)
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.load_exposed(xsheet, picture, FRAMES)
    j.click(xsheet, "Save")
    j.saved(xsheet)
    return scenes, xsheet


def files_in(folder):
    return {n: open(os.path.join(folder, n), "rb").read() for n in sorted(os.listdir(folder))
            if ".tmp" not in n}


def temporary_files(folder):
    return sorted(n for n in os.listdir(folder) if ".tmp" in n)


def scene_edited(j):
    """The program started again on the data root, the scene "shot-1" opened in its x-sheet."""
    main = j.restart()
    scenes = j.scene_list(main)
    j.edit_scene(scenes, "shot-1")
    return main


def whole_output(j, folder, frames):
    """Waits for the output's last file and the end of its progress; answers its frames."""
    names = j.wait_for(f"the whole output in {os.path.relpath(folder, j.folder)}",
                       lambda m: (lambda n: n if n and len(n) == FRAMES and not any(
                           PROGRESS.search(w.title) for w in m.windows) else None)(
                           frames(folder)), timeout=120)
    j.idle()
    return names


with Journey("output_cut_short") as j:
    main = j.first_start()
    scenes, xsheet = scene_with_picture(j, main)
    for number, (output, whole, limit) in enumerate(OUTPUTS):
        if number > 0:
            main = scene_edited(j)
        out = os.path.join(j.folder, f"out{number}")
        os.makedirs(out)
        folder, frames = output(j, out)
        names = whole_output(j, folder, frames)
        whole(j, folder, names)
        first = files_in(folder)
        j.check(any(len(data) > limit for data in first.values()),
                f"no file of the output is larger than {limit} bytes")

        j.check(os.path.getsize(j.map_path) < limit // 2, "the window map is too large for the "
                                                          "limit of the program's files")
        j.step(f"limit the program's files to {limit} bytes and make the output again")
        resource.prlimit(j.process.pid, resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))
        output(j, out)
        told = j.wait_for("the write error told", lambda m: next(
            (w for w in m.windows if w.title == "Attention!" and
             any("Write error to file" in t for t in w.texts())), None), timeout=120)
        resource.prlimit(j.process.pid, resource.RLIMIT_FSIZE,
                         (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        j.screenshot(told, f"write_error{number}")
        j.click(told, "OK.")
        j.gone(told)
        j.wait_for("the end of the output's progress",
                   lambda m: not any(PROGRESS.search(w.title) for w in m.windows), timeout=60)
        j.idle()
        j.step("the files of the output after the write error")
        after = files_in(folder)
        for name, data in first.items():
            now = after.get(name)
            j.check(now == data, f"{name} of the whole output is "
                                 f"{'gone' if now is None else f'{len(now)} bytes, not {len(data)}'}"
                                 " after the output cut short")
        j.check(not temporary_files(folder),
                f"the output cut short left {temporary_files(folder)} beside its targets")
        j.step("the same output again, its list or soundtrack (written last) removed first")
        for name in os.listdir(folder):
            if name.endswith(".ttx") or name == "sndtrack.wav":
                os.remove(os.path.join(folder, name))
        output(j, out)
        whole(j, folder, whole_output(j, folder, frames))
        j.check(not temporary_files(folder),
                f"the output left {temporary_files(folder)} beside its targets")
        j.quit(main)
    main = j.restart()
    j.quit(main)
