#!/usr/bin/env python3
"""Writes small scene files of the earlier chunked layout (an IFF FORM of type SCBM) and beside
each the dump of the scene a correct reader builds from it.

Usage: scbm_fixtures.py FOLDER

Writes FOLDER/NAME.scbm and FOLDER/NAME.expect for every fixture, and FOLDER/fixtures.txt with
their names. The dump, line by line:
  status S                       the load's answer
  columns N                      exposure columns of the scene
  xsheet "NAME" W H | xsheet -   the x-sheet, its display width and height
  level CODE palette C,C,... | level CODE palette -     (colours AARRGGBB as stored)
  run LENGTH "NAME" [loop] | run LENGTH -
  object "NAME" KIND in "CONTAINER" | in /              (objects in the order they were made)
  picture W H ASPECT HASH        (FNV-1a 64 of the pixel words, little-endian)
  sound RATE SAMPLES loop V END HASH | sound RATE SAMPLES - HASH  (hash of the signed bytes)
"""
import os
import struct
import sys

TRANSPARENT = 0x0000FFFF
DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ._*+?!"
ESCAPE_C9 = "\\'e"  # old name byte 0xC9 as a text escape


def fnv(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def chunk(tag, data, size=None):
    size = len(data) if size is None else size
    out = tag.encode() + struct.pack(">I", size) + data
    return out + (b"\0" if len(data) % 2 else b"")


def form(chunks):
    body = b"SCBM" + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


def schd(height, length, colour_mode=0, screen=0):
    return chunk("SCHD", struct.pack(">HHBBHHH", 0, height, screen, colour_mode, 0, 0, length))


def info(rate, name):
    return chunk("INFO", bytes([0, rate, 0, 0]) + name.ljust(8, b" "))


def lyer():
    return chunk("LYER", b"\0\0")


def cmap(colours):
    return chunk("CMAP", b"".join(bytes(c) for c in colours))


def expo(entries):
    return chunk("EXPO", b"".join(struct.pack(">HH", n, i) for n, i in entries))


# Pictures: values 0..63 per pixel, rows top first; planes carry bit 32 >> k.
def plane_rows(pixels, width, k):
    """The plane's rows from the bottom up, each as a list of 0/1."""
    bit = 32 >> k
    return [[1 if v & bit else 0 for v in row] for row in reversed(pixels)]


def pack_bits(bits):
    out = bytearray(len(bits) // 8)
    for x, b in enumerate(bits):
        if b:
            out[x >> 3] |= 0x80 >> (x & 7)
    return bytes(out)


def raw_plane(rows):
    return struct.pack(">h", -len(rows)) + b"".join(pack_bits(r) for r in rows)


def delta_plane(rows, width, segments):
    """Line-delta coding of the rows; segments are (rows skipped first, rows drawn) pairs that
    cover the plane from the bottom; skipped rows must be empty."""
    memory = [0] * 352
    at = 0
    first_skip = segments[0][0]
    groups = len(segments) + (1 if first_skip else 0)
    out = bytearray(struct.pack(">H", groups))
    for n, (skip, count) in enumerate(segments):
        for r in rows[at:at + skip]:
            assert not any(r)
        at += skip
        if skip or n:
            out += struct.pack(">HHH", (65536 - skip * width // 8) & 0xFFFF, 0, count - 1)
        else:
            out += struct.pack(">H", count - 1)
        for r in rows[at:at + count]:
            line = r + [0] * (352 - width)
            mask, slots = 0, b""
            for s in range(11):
                if line[32 * s:32 * s + 32] != memory[32 * s:32 * s + 32]:
                    mask |= 1 << (s + 2)
                    slots += pack_bits(line[32 * s:32 * s + 32])
                    memory[32 * s:32 * s + 32] = line[32 * s:32 * s + 32]
            out += struct.pack(">H", mask) + slots
        at += count
    return bytes(out)


def smap(name, planes, negative_first=False, trailer=b""):
    """planes: the coded planes; trailer follows the first plane's coding (HAM registers)."""
    planes = [planes[0] + trailer] + planes[1:]
    first = -len(planes[0]) if negative_first else len(planes[0])
    data = name.ljust(8, b" ") + struct.pack(">Hh", len(planes) - 1, first)
    for k, p in enumerate(planes):
        data += p
        if k + 1 < len(planes):
            data += struct.pack(">H", len(planes[k + 1]))
    return chunk("SMAP", data)


def msnd(rate_code, loop, length, samples):
    head = b"\0" * 8 + struct.pack(">HHII", rate_code, 0, loop, length)
    return chunk("MSND", head + bytes(s & 255 for s in samples))


def saud(first, last, rate_code, samples, count=None):
    count = len(samples) if count is None else count
    head = struct.pack(">HHIHH", first, last, count, 0, rate_code)
    return chunk("SAUD", head + bytes(s & 255 for s in samples))


def quarter_rate(code):
    return 894886 // (3579 // max(code, 1))


def aspect(display, height):
    return (display * 65537 + height - 1) // (display + height) - 1


def words_hash(words):
    return fnv(b"".join(struct.pack("<I", w) for w in words))


def palette_words(pixels):
    return [TRANSPARENT if v == 0 else 0xFF0000 | v for row in pixels for v in row]


def ham_words(pixels, registers):
    """HAM6: a modify code replaces the high four bits of its channel, keeping the low four."""
    out = []
    for row in pixels:
        held = registers[0]
        for v in row:
            value = (v & 15) << 4
            if v < 16:
                held = registers[v]
            elif v < 32:
                held = (held & ~0xF0) | value
            elif v < 48:
                held = (held & ~0xF00000) | value << 16
            else:
                held = (held & ~0xF000) | value << 8
            out.append(held & 0xFFFFFFFF)
    return out


def pattern(width, height, seed, planes):
    top = (1 << planes) - 1
    return [[((x * 7 + y * 13 + seed) // 5) % 64 & (top << (6 - planes)) for x in range(width)]
            for y in range(height)]


class Scene:
    """The expected scene, written in dump order."""

    def __init__(self):
        self.lines = []

    def header(self, status, columns, xsheet):
        self.lines = ["status %d" % status, "columns %d" % columns]
        self.lines.append("xsheet %s" % xsheet if xsheet else "xsheet -")

    def level(self, code, palette, runs):
        self.lines.append("level %s palette %s" % (
            code, ",".join("%08X" % c for c in palette) if palette else "-"))
        merged = []
        for n, name in runs:
            if merged and merged[-1][1] == name:
                merged[-1][0] += n
            elif n:
                merged.append([n, name])
        for n, name in merged:
            self.lines.append("run %d %s" % (n, name if name else "-"))

    def obj(self, name, kind, container):
        self.lines.append('object "%s" %s in %s' % (name, kind, '"%s"' % container if container else "/"))

    def picture(self, name, container, width, height, asp, words):
        self.obj(name, "P", container)
        self.lines.append("picture %d %d %d %s" % (width, height, asp, words_hash(words)))

    def sound(self, name, container, rate_code, samples, loop=None):
        self.obj(name, "S", container)
        rate = 4 * quarter_rate(rate_code)
        looped = "loop %d %d" % loop if loop else "-"
        self.lines.append("sound %d %d %s %s" % (rate, len(samples), looped,
                                                  fnv(bytes(s & 255 for s in samples))))

    def text(self):
        return "\n".join(self.lines) + "\n"


def palette_of(colours, mixes=()):
    out = []
    for i, (r, g, b) in enumerate(colours):
        c = r << 16 | g << 8 | b
        alpha = 255 - mixes[i] if i < len(mixes) else 255
        out += [alpha << 24 | c, alpha << 24 | ((c >> 1) & 0x7F7F7F)]
    return out


def scene_fixture():
    """Two layers in a container named after the scene, raw and delta planes, numbered names,
    the empty name, an index past the pictures, a closing empty entry, skipped and damaged
    unknown chunks."""
    w, h = 320, 6
    colours = [(255, 0, 0), (0, 128, 64)]
    a = pattern(w, h, 1, 2)
    b = pattern(w, h, 9, 3)
    b[5] = [0] * w  # the bottom row empty, skipped by the delta coding
    b[4] = [0] * w
    c = [[0] * w for _ in range(h)]
    c[0][0:8] = [32] * 8
    rows = lambda p, k: plane_rows(p, w, k)
    chunks = [
        schd(h, 4, colour_mode=0, screen=0),
        info(25, b"Walk/1\xc9"),
        chunk("ANNO", b"hello"),
        lyer(),
        cmap(colours),
        chunk("MIXS", bytes([255, 0])),
        smap(b"A", [raw_plane(rows(a, 0)), raw_plane(rows(a, 1))]),
        smap(b"B", [delta_plane(rows(b, 0), w, [(2, 4)]), delta_plane(rows(b, 1), w, [(0, 1), (1, 4)]),
                    delta_plane(rows(b, 2), w, [(0, 6)])], negative_first=True),
        chunk("JUNK", b"\x01" * 1500),
        smap(b"A", [raw_plane(rows(c, 0))]),
        smap(b"", [delta_plane(rows(c, 0), w, [(5, 1)])]),
        lyer(),
        expo([(3, 1), (2, 2), (1, 7), (2, 1), (4, 0)]),
        expo([(5, 3), (1, 4), (2, 0), (1, 4)]),
    ]
    s = Scene()
    container = "Walk_1" + ESCAPE_C9
    s.header(0, 2, '"%s" 160 %d' % (container, h))
    s.level("X", palette_of(colours, [255, 0]), [(3, '"A"'), (2, '"B"'), (1, ""), (2, '"A"')])
    s.level("A", None, [(5, '"A_1"'), (1, '""'), (2, ""), (1, '""')])
    asp = aspect(160, h)
    s.obj(container, "D", None)
    s.picture("A", container, w, h, asp, palette_words(a))
    s.picture("B", container, w, h, asp, palette_words(b))
    s.picture("A_1", container, w, h, asp, palette_words(c))
    s.picture("", container, w, h, asp, palette_words(c))
    return form(chunks), s.text()


def cue_fixture():
    """Three MSND sounds placed by cue pictures on the sound level; a looped sound whose loop
    value exceeds its samples, and one without samples whose loop value is left out."""
    w, h = 320, 2
    blank = raw_plane(plane_rows([[0] * w] * h, w, 0))
    one = [5, -3, 100, -128, 127, 0, 1, 2, 3, 4]
    two = [i * 9 - 60 for i in range(12)]
    chunks = [
        schd(h, 30),
        info(25, b"cues"),
        lyer(),
        smap(b"#VAB", [blank]), smap(b"#Vac12", [blank]), smap(b"#VA.", [blank]),
        smap(b"pic", [blank]), smap(b"#VAC03", [blank]), smap(b"#VAA", [blank]),
        msnd(11, 25, 64000, one),   # v 25 over 10 samples: 5
        msnd(22, 3, 128000, two),
        msnd(0, 7, 0, []),          # no samples: no loop
        expo([(2, 4), (3, 1), (5, 4), (1, 2), (6, 3), (2, 5), (5, 4), (4, 6)]),
    ]
    s = Scene()
    s.header(0, 2, '"cues" 160 %d' % h)
    s.level("X", None, [(2, '"pic"'), (3, '"#VAB"'), (5, '"pic"'), (1, '"#Vac12"'), (6, '"#VA."'),
                        (2, '"#VAC03"'), (5, '"pic"'), (4, '"#VAA"')])
    # Durations: L x (rate x 256 / (4 c)) / 64000 frames.
    frames = [64000 * (25 * 256 // 44) // 64000, 128000 * (25 * 256 // 88) // 64000, 0]
    codes = ['"MSound_AA" loop', '"MSound_AB" loop', '"MSound_AC"']
    level = []

    def place(frame, length, code):
        if frame < len(level):
            end = frame
            while end < len(level) and level[end] == level[frame]:
                end += 1
            while end < len(level) and level[end] is None:
                end += 1
            if end < len(level):
                length = min(length, end - frame)
        length = min(length, max(30 - frame, 0))
        if not length:
            return
        while len(level) < frame + length:
            level.append(None)
        level[frame:frame + length] = [code] * length

    place(2, frames[1], codes[1])       # #VAB at frame 2: to the scene's end
    place(10, 12, codes[2])             # #Vac12 at frame 10: 12 frames
    place(17, 3, codes[2])              # #VAC03 at frame 17: 3 frames
    place(24, frames[0], codes[0])      # #VAA at frame 24: to the scene's end
    runs = []
    for code in level:
        runs.append((1, code or ""))
    s.level("S1", None, runs)
    s.obj("cues", "D", None)
    asp = aspect(160, h)
    for name in ["#VAB", "#Vac12", "#VA.", "pic", "#VAC03", "#VAA"]:
        s.picture(name, "cues", w, h, asp, palette_words([[0] * w] * h))
    s.sound("MSound_AA", "cues", 11, one, (5, min(frames[0] + 5, 10)))
    s.sound("MSound_AB", "cues", 22, two, (3, min(frames[1] + 3, 12)))
    s.sound("MSound_AC", "cues", 0, [])
    return form(chunks), s.text()


def base_fixture():
    """The base sound over frames 2 to 5 of a scene without INFO; a second SAUD is skipped."""
    samples = [(i * 37) % 256 - 128 for i in range(5000)]
    chunks = [schd(4, 10), info(25, b"base"), lyer(), saud(2, 5, 0, samples),
              saud(1, 9, 5000, [1, 2])]
    s = Scene()
    s.header(0, 2, '"base" 160 4')
    s.level("X", None, [])
    s.level("S1", None, [(2, ""), (4, '"BaseSound"')])
    s.obj("base", "D", None)
    s.sound("BaseSound", "base", 0, samples)
    return form(chunks), s.text()


def ham_fixture():
    """HAM6 with overscan and high resolution: colour registers from the first layer's CMAP,
    replaced by those that follow the first plane when it has 34 bytes to spare."""
    w, h = 352, 3
    colours = [(i * 16, 255 - i * 16, (i * 40) % 256) for i in range(16)]
    pic = [[(x * 5 + y * 11) % 64 for x in range(w)] for y in range(h)]
    registers = [(i * 3) << 8 | (15 - i) << 4 | i for i in range(16)]
    trailer = b"".join(struct.pack(">H", r) for r in registers)
    planes = [raw_plane(plane_rows(pic, w, k)) for k in range(6)]
    plain = [[(x + y) % 16 for x in range(w)] for y in range(h)]
    chunks = [
        schd(h, 1, colour_mode=2, screen=3),
        info(24, b"ham"),
        lyer(),
        cmap(colours),
        smap(b"ham", planes, trailer=trailer),
        smap(b"plain", [raw_plane(plane_rows(plain, w, k)) for k in range(2, 6)]),
    ]
    file_registers = [0xFF000000 | (((r >> 8) & 15) * 16) << 16 | (((r >> 4) & 15) * 16) << 8 |
                      (r & 15) * 16 for r in registers]
    cmap_registers = [0xFF000000 | r << 16 | g << 8 | b for r, g, b in colours]
    s = Scene()
    s.header(0, 1, '"ham" 704 %d' % h)
    s.level("X", palette_of(colours), [])
    asp = aspect(704, h)
    s.obj("ham", "D", None)
    s.picture("ham", "ham", w, h, asp, ham_words(pic, file_registers))
    # The planes of "plain" are coded for bits 8 down to 1 but drawn as bits 32 down to 4.
    drawn = [[v << 2 for v in row] for row in plain]
    s.picture("plain", "ham", w, h, asp, ham_words(drawn, cmap_registers))
    return form(chunks), s.text()


def layers_fixture():
    """22 layers: the layer codes run X, A to S, then 0 and 1."""
    chunks = [schd(2, 0), info(24, b"layers")] + [lyer() for _ in range(22)]
    s = Scene()
    s.header(0, 22, '"layers" 160 2')
    for code in ["X"] + [chr(65 + i) for i in range(19)] + ["0", "1"]:
        s.level(code, None, [])
    s.obj("layers", "D", None)
    return form(chunks), s.text()


def damaged_fixtures():
    """Files whose damage comes after chunks that would build objects and levels: each answers
    1004 and leaves the scene untouched."""
    w, h = 320, 2
    blank = raw_plane(plane_rows([[0] * w] * h, w, 0))
    good = [schd(h, 10), info(25, b"dmg"), lyer(), cmap([(1, 2, 3)]), smap(b"p", [blank]),
            msnd(11, 0, 100, [1, 2, 3])]
    # A picture whose second plane runs past the chunk.
    long_plane = chunk("SMAP", b"q".ljust(8) + struct.pack(">Hh", 1, len(blank)) + blank +
                       struct.pack(">H", 900))
    cases = {
        "first_lyer": [lyer(), schd(h, 1)],
        "rate_code": good + [msnd(3580, 0, 0, [1])],
        "base_rate_code": good + [saud(0, 4, 60000, [1])],
        "plane_past_chunk": good + [long_plane],
        "samples_past_chunk": good + [saud(0, 4, 1, [1, 2], count=3)],
        "second_schd": good + [schd(h, 1)],
        "expo_without_layer": good + [expo([(1, 1)]), expo([(1, 1)])],
        "smap_after_expo": good + [expo([(1, 1)]), smap(b"late", [blank])],
        "second_cmap": good + [cmap([(4, 5, 6)])],
        "mixs_without_palette": [schd(h, 1), lyer(), chunk("MIXS", b"\0")],
        "short_info": good + [chunk("INFO", b"\0" * 10)],
        "height_zero": [schd(0, 1)],
        "too_high": [schd(40000, 1)],
    }
    out = {}
    for name, chunks in cases.items():
        s = Scene()
        s.header(1004, 0, None)
        out[name] = (form(chunks), s.text())
    # A chunk that runs past the end of a truncated file.
    s = Scene()
    s.header(1004, 0, None)
    out["truncated"] = (form(good)[:-3], s.text())
    return out


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    fixtures = {
        "scene": scene_fixture(),
        "cues": cue_fixture(),
        "base": base_fixture(),
        "ham": ham_fixture(),
        "layers": layers_fixture(),
    }
    fixtures.update(damaged_fixtures())
    for name, (data, expect) in fixtures.items():
        with open(os.path.join(folder, name + ".scbm"), "wb") as f:
            f.write(data)
        with open(os.path.join(folder, name + ".expect"), "w") as f:
            f.write(expect)
    with open(os.path.join(folder, "fixtures.txt"), "w") as f:
        f.write("\n".join(fixtures) + "\n")


if __name__ == "__main__":
    main()
