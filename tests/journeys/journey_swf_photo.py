#!/usr/bin/env python3
"""SWF of a photograph-like frame: a 768x576 drawing of gradients under noise (made here, the
same bytes every run) exposed for three frames and rendered from the playlist to SWF. Traced
into a vector shape, a picture of that many colours is long work; the program goes on answering
pings while it runs, with the progress window open and its percentage rising (the longest answer
is logged). `file` reads the result as a Flash file of version 3, its header gives its length,
the frame's size in twips and three frames, and its bytes are those the export wrote for this
drawing when it traced it in one go. A second render stopped with the progress window's "Stop"
leaves no file. Traced in one go, the export kept input waiting until the file was written."""
import glob
import hashlib
import os
import re
import struct
import subprocess
import zlib

from steps import PROGRESS, Journey

WIDTH, HEIGHT, FRAMES = 768, 576, 3
# The SHA-256 of the file the export writes for the drawing below.
TRACED = "80dd84af6bfd443e389305c91289159b5844edecf87d0550bcddedc895310cf0"


def photo_png(path):
    """Gradients with pseudo-random noise on them (a fixed sequence), as an RGB PNG file."""
    seed = 12345
    rows = []
    for y in range(HEIGHT):
        row = bytearray(b"\x00")
        for x in range(WIDTH):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            noise = (seed >> 16) % 48
            row += bytes((min(255, x * 255 // WIDTH + noise), min(255, y * 255 // HEIGHT + noise),
                          min(255, 128 + noise)))
        rows.append(bytes(row))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def swf_header(data):
    """Signature, version, length, frame rectangle (twips), rate (x 256) and frame count."""
    bits = data[8] >> 3
    needed = 5 + 4 * bits
    value = int.from_bytes(data[8:8 + (needed + 7) // 8], "big")
    total = ((needed + 7) // 8) * 8
    fields = [(value >> (total - 5 - bits * (i + 1))) & ((1 << bits) - 1) for i in range(4)]
    at = 8 + (needed + 7) // 8
    rate, count = struct.unpack("<HH", data[at:at + 4])
    return data[:3], data[3], struct.unpack("<I", data[4:8])[0], fields, rate, count


def render_pinged(j, playlist, path):
    """Renders the playlist to the path and pings until the file is there; answers the answers
    that came while it was written, the percentages the progress window showed, and the longest
    wait."""
    j.playlist_render(playlist, path)
    j.step(f"ping while {os.path.basename(path)} is written")
    answers, shown, worst = 0, [], 0.0
    while not os.path.exists(path):
        answer, took = j.answered_ping()
        worst = max(worst, took)
        progress = answer.find(PROGRESS)
        if progress is not None and not os.path.exists(path):
            answers += 1
            shown.append(progress.title)
            if progress.title.startswith("50%"):
                j.screenshot(progress, "progress")
    return answers, shown, worst


with Journey("swf_photo") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    drawing = os.path.join(j.folder, "photo.png")
    photo_png(drawing)
    j.load_exposed(xsheet, drawing, FRAMES)
    j.key(xsheet, "Escape")
    playlist, _ = j.playlist_of(main, scenes, xsheet, "shot-1")

    out = os.path.join(j.folder, "renders")
    os.makedirs(out)
    swf = os.path.join(out, "photo.swf")
    answers, shown, worst = render_pinged(j, playlist, swf)
    # The time is the machine's: it shows in the log and is not checked.
    print(f"{answers} answers while the SWF was written; the worst wait took "
          f"{worst * 1000:.0f} ms", flush=True)
    percents = sorted({int(m.group(1)) for m in (re.match(r"(\d+)%", t) for t in shown) if m})
    j.step(f"percentages shown while the SWF was written: {percents}")
    j.check(any(p < 90 for p in percents),
            f"the program answered only once the SWF was nearly written: at {percents}")
    j.check(len(percents) > 2,
            f"the progress window showed only {percents} while the SWF was written")
    j.idle()
    j.check(not glob.glob(os.path.join(out, "*.tmp*")),
            f"files left beside the SWF: {os.listdir(out)}")

    kind = subprocess.run(["file", "-b", swf], capture_output=True, text=True).stdout.strip()
    j.check(kind == "Macromedia Flash data, version 3", f"file reads {swf} as {kind!r}")
    with open(swf, "rb") as f:
        data = f.read()
    signature, version, length, frame, rate, count = swf_header(data)
    j.check((signature, version, length) == (b"FWS", 3, len(data)),
            f"the header says {signature} version {version} of {length} bytes for a file of "
            f"{len(data)}")
    j.check(frame == [0, WIDTH * 20, 0, HEIGHT * 20] and rate == 25 * 256 and count == FRAMES,
            f"the header gives the frame {frame}, the rate {rate / 256} and {count} frames")
    digest = hashlib.sha256(data).hexdigest()
    j.check(digest == TRACED, f"the SWF's bytes are not those the trace wrote: SHA-256 {digest}")

    stopped = os.path.join(out, "stopped.swf")
    j.playlist_render(playlist, stopped)
    j.step("stop the second render from its progress window")
    progress = j.wait_for("the progress window", lambda m: m.find(PROGRESS), timeout=30)
    j.click(progress, "Stop")
    j.wait_for("the progress window closed", lambda m: m.find(PROGRESS) is None, timeout=60)
    j.idle()
    left = [name for name in os.listdir(out) if name.startswith("stopped")]
    j.check(not left, f"the stopped render left {left}")
    j.quit(main)
