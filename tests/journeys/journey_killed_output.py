#!/usr/bin/env python3
"""An output killed part way: a scene of three frames of a four-colour picture is saved as a TGA
sequence through the scene list's "Save to file", and every frame is read back by ffmpeg as the
picture. The same output is made again into the same folder while the program may write files
of no more than 1,000,000 bytes: the first frame (1,327,122 bytes) outgrows the limit and the
system kills the program (SIGXFSZ) in the middle of writing it. Every frame of the first output
must still be in the folder as it was, whole: no frame file is cut short by the killed run. The
program, started again on the same data root, opens its main window."""
import os
import resource
import signal
import subprocess

from steps import Journey

KIND = "TGA sequence (TTX)"
WIDTH, HEIGHT = 768, 576
# The picture's four quarters, top left, top right, bottom left, bottom right.
QUARTERS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]
LIMIT = 1_000_000


def frames_of(folder):
    """The frame files the output's list names, in the order of its lines."""
    lists = [n for n in os.listdir(folder) if n.endswith(".ttx")]
    if len(lists) != 1:
        return None
    with open(os.path.join(folder, lists[0]), encoding="latin-1") as f:
        return [line.split(":", 1)[1].strip() for line in f if "\t:" in line]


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


with Journey("killed_output") as j:
    main = j.first_start()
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
    j.load_item(xsheet, picture)
    j.expose(xsheet, "quarters", 3)
    j.click(xsheet, "Save")
    j.wait_for("the scene saved", lambda m: not m.get(xsheet.id).title.startswith("[*]"),
               timeout=20)

    out = os.path.join(j.folder, "out")
    os.makedirs(out)
    folder = os.path.join(out, "shot1")
    j.save_scene_to_file(scenes, out, "shot1", KIND)
    frames = j.wait_for("the list of the first output", lambda m: os.path.isdir(folder) and (
        lambda names: names if names and len(names) == 3 else None)(frames_of(folder)),
        timeout=60)
    j.idle()
    for name in frames:
        colours = shown_quarters(j, os.path.join(folder, name))
        j.check(colours == QUARTERS, f"{name} shows {colours}, not the picture's {QUARTERS}")
    first = {name: open(os.path.join(folder, name), "rb").read() for name in frames}
    j.check(all(len(data) > LIMIT for data in first.values()),
            f"a frame of the first output is no larger than {LIMIT} bytes: "
            f"{ {n: len(d) for n, d in first.items()} }")

    j.step(f"limit the program's files to {LIMIT} bytes and make the output again")
    resource.prlimit(j.process.pid, resource.RLIMIT_FSIZE, (LIMIT, resource.RLIM_INFINITY))
    j.save_scene_to_file(scenes, out, "shot1", KIND, wait=False)
    status = j.exited()
    j.check(status == -signal.SIGXFSZ, f"the program ended with status {status}, not killed by "
                                       "SIGXFSZ while it wrote the first frame")

    j.step("the frames after the kill")
    for name, data in first.items():
        path = os.path.join(folder, name)
        now = open(path, "rb").read() if os.path.exists(path) else None
        j.check(now == data, f"{name} of the first output is "
                             f"{'gone' if now is None else f'{len(now)} bytes, not {len(data)}'} "
                             "after the killed output")
    main = j.restart()
    j.quit(main)
