#!/usr/bin/env python3
"""Per-pixel numpy models of the shader's colour and level commands.

Input: JSON {"tables": {page: {"tag", "value", "index"}}, "page_now": n, "cases": [...]}; pages
not listed carry no tags (tag word 8, value 0, index 255). Each case names its command ("recolor",
"remap", "filter", "unpalette" or "levels") with its pictures as expanded pixel words, and the
translator as a list of groups {"key": terms or null, "rules": [[source, destination], ...]}
walked in writing order. Output: one line "case <n> <name> <words...>" per resulting picture.
"""
import json
import sys

import numpy as np

TRANSPARENT = 0xFFFF


class Tables:
    def __init__(self, pages):
        self.pages = {}
        for page, t in pages.items():
            self.pages[int(page)] = (t["tag"], t["value"], t["index"])

    def tag(self, page, index):
        return self.pages[page][0][index] if page in self.pages else 8

    def value(self, page, letter, index):
        return self.pages[page][1][letter][index] if page in self.pages else 0

    def index(self, page, letter, value):
        return self.pages[page][2][letter][value] if page in self.pages else 255


class NoTags(Tables):
    def __init__(self):
        self.pages = {}


def key_match(key, flags):
    if key is None:
        return True
    return any((flags & m) == v for m, v in key)


def colour_class(tables, p):
    if p == TRANSPARENT:
        return 32
    if p >= 0x1000000:
        return 10
    if p >= 0x10000:
        return tables.tag((p >> 8) & 255, p & 255)
    return 0


def strength(p):
    if p >= 0x1000000:
        return p >> 24
    if p >= 0x10000:
        return (p >> 16) & 255
    return 0


def new_page(d, page, page_now):
    if d & 0x10:
        return (page + ((d >> 8) & 255)) & 255
    if d & 0x80:
        return page_now
    if d & 0x08:
        return (d >> 8) & 255
    return page


def translate(groups, source, destination, page_now, flags, c):
    """Answers (outcome, colour); outcomes: none, keep, keep=, transparent, changed."""
    out, outcome = c, "none"
    for g in groups:
        if g["key"] is not None and not key_match(g["key"], flags):
            continue
        if not g["rules"]:
            break
        for s, d in g["rules"]:
            page, index = (out >> 8) & 255, out & 255
            if s & 0x08 and ((s >> 8) & 255) != page:
                continue
            if s & 0x40:
                v = 0
            else:
                letter = (s >> 24) & 31
                if letter > 25 or not source.tag(page, index) & (64 << letter):
                    continue
                v = source.value(page, letter, index)
                if s & 0x20000000 and v != (s >> 16) & 255:
                    continue
            if d & 0x40:
                if d & 0x98:
                    out = (out & ~0xFF00) | new_page(d, page, page_now) << 8
                return ("keep=" if d & 0x60 == 0x60 else "keep"), out
            if d & 0x20:
                return "transparent", TRANSPARENT
            if d & 0x20000000:
                v = (d >> 16) & 255
            elif d & 0xC0000000:
                v = (v + ((d >> 16) & 255)) & 255
            letter = min((d >> 24) & 31, 25)
            to_page = new_page(d, page, page_now)
            out = (out & 0xFF0000) | to_page << 8 | destination.index(to_page, letter, v)
            outcome = "changed"
            if d != 0:
                return outcome, out
            break
    return outcome, out


def destinations(groups, flags):
    for g in groups:
        if g["key"] is not None and not key_match(g["key"], flags):
            continue
        if not g["rules"]:
            break
        for _, d in g["rules"]:
            if d & 0x40:
                return "keep=" if d & 0x60 == 0x60 else "keep"
            if d & 0x20:
                return "transparent"
    return "none"


def pixel(p):
    return TRANSPARENT if p < 0x10000 else p


def recolor(case, tables, page_now):
    source = case["source"] if case["source"] is not None else case["target"]
    out = []
    for p in source:
        if p == TRANSPARENT:
            out.append(p)
            continue
        true = p >= 0x1000000
        c = (p >> 24) << 16 if true else p
        kind, r = translate(case["groups"], NoTags() if true else tables, tables, page_now,
                            colour_class(tables, p), c)
        if kind in ("keep", "keep="):
            out.append((p & ~0xFF00) | (r & 0xFF00) if (r ^ c) & 0xFF00 else p)
        elif kind == "transparent":
            out.append(TRANSPARENT)
        elif kind == "changed":
            out.append(pixel(r))
        else:
            out.append(p)
    return out


def disc_offsets(radius):
    radius = max(0, min(99, radius))
    pairs = sorted(((a, b) for b in range(1, 100) for a in range(b + 1) if a * a + b * b < 10000),
                   key=lambda ab: (ab[0] ** 2 + ab[1] ** 2, ab[0]))
    pairs = [ab for ab in pairs if ab[0] ** 2 + ab[1] ** 2 < (radius + 1) ** 2]
    out = []
    for a, b in pairs:
        out += [(a, b), (-a, -b), (-a, b), (a, -b)]
        if a != b:
            out += [(b, a), (-b, -a), (-b, a), (b, -a)]
    return out


def remap(case, tables, page_now):
    w, h = case["w"], case["h"]
    target = list(case["target"])
    source = case["source"] if case["source"] is not None else case["target"]
    flags, colours = case["map_flags"], case["map_colours"]
    offsets = disc_offsets(case["radius"])
    for y in range(h):
        for x in range(w):
            i = y * w + x
            s = source[i]
            if s == TRANSPARENT or not key_match(case["key"], colour_class(tables, s)):
                continue
            f, m = flags[i], colours[i]
            if not f & ~1:
                for dx, dy in offsets:
                    nx, ny = x + dx, y + dy
                    if 0 <= nx < w and 0 <= ny < h and flags[ny * w + nx] & ~1:
                        f, m = flags[ny * w + nx], colours[ny * w + nx]
                        break
            k = strength(s)
            if m < 0x1000000:
                a = (m & ~0xFF0000) | k << 16
                kind, r = translate(case["groups"], tables, tables, page_now, f, a)
                if kind == "keep":
                    target[i] = (s & ~0xFF00) | (r & 0xFF00) if (r ^ a) & 0xFF00 else s
                elif kind == "keep=":
                    target[i] = pixel(a)
                elif kind == "transparent":
                    target[i] = TRANSPARENT
                elif kind == "changed":
                    target[i] = pixel(r)
            else:
                kind = destinations(case["groups"], f)
                if kind == "keep":
                    target[i] = s
                elif kind == "keep=":
                    target[i] = (m & 0xFFFFFF) | k << 24
                elif kind == "transparent":
                    target[i] = TRANSPARENT
    return target


def filter_level(case, tables, page_now):
    target = list(case["target"])
    source = case["source"] if case["source"] is not None else case["target"]
    for i, (s, t) in enumerate(zip(source, case["target"])):
        if not key_match(case["key"], colour_class(tables, s)):
            continue
        true = t >= 0x1000000
        c = (t >> 24) << 16 if true else t
        tags = NoTags() if true or t == TRANSPARENT else tables
        kind, r = translate(case["groups"], tags, tables, page_now, colour_class(tables, t), c)
        if kind == "keep=":
            target[i] = s
        elif kind == "keep" and (r ^ c) & 0xFF00:
            target[i] = (t & ~0xFF00) | (r & 0xFF00)
        elif kind == "transparent":
            target[i] = TRANSPARENT
        elif kind == "changed":
            target[i] = pixel(r)
    return target


def unpalette(case, tables):
    source = case["source"] if case["source"] is not None else case["target"]
    colours = {int(k): v for k, v in case["colours"].items()}
    out = []
    for p in source:
        if not 0x10000 <= p < 0x1000000:
            out.append(p)
            continue
        accepted = not case["groups"]
        for g in case["groups"]:
            if not g["rules"]:
                break
            if g["key"] is None or key_match(g["key"], colour_class(tables, p)):
                accepted = True
                break
        if not accepted:
            out.append(p)
            continue
        page, index, k = (p >> 8) & 255, p & 255, (p >> 16) & 255
        argb = colours[page][index] if page in colours else 0xFF000000
        if k < 255:
            scaled = (k + 1) * (argb >> 24)
            if scaled < 256:
                out.append(TRANSPARENT)
                continue
            argb = (argb & 0xFFFFFF) | (scaled >> 8) << 24
        out.append(TRANSPARENT if argb < 0x1000000 else argb)
    return out


def norm_field(pixels, rows, m):
    field = pixels[rows]
    alpha = field >> 24
    r, g, b = (field >> 16) & 255, (field >> 8) & 255, field & 255
    bright = np.where(alpha != 0, ((g + (g >> 2)) >> 1) + (r >> 2) + (b >> 3), 0)
    if field.shape[0] == 0:
        return
    mean = int(np.sum(np.sum(bright, axis=1) // pixels.shape[1])) // field.shape[0]
    f = m * 512 // (mean + 1)
    scaled = [np.minimum(255, (c * f) >> 9) for c in (r, g, b)]
    new = (alpha << 24) | (scaled[0] << 16) | (scaled[1] << 8) | scaled[2]
    pixels[rows] = np.where(alpha != 0, new, field)


def levels(case):
    """Level operations on the levels of a picture item; a level is a picture or None."""
    w, h = case["w"], case["h"]
    original = {int(k): np.array(v, dtype=np.int64).reshape(h, w) for k, v in case["levels"].items()}
    pending, spare = {}, {}

    def current(k):
        if k in pending and pending[k] is not None:
            return pending[k]
        return original.get(k) if k < 8 else None

    for op in case["ops"]:
        name, k = op[0], op[1]
        pic = current(k)
        if name == "swap":
            pending[k], spare[k] = spare.get(k), pending.get(k)
        elif pic is None:
            continue
        elif name == "clear":
            pending[k] = np.full((h, w), TRANSPARENT, dtype=np.int64)
        elif name == "mirror":
            horizontal, vertical = op[2], op[3]
            axes = tuple(a for a, on in ((0, vertical), (1, horizontal)) if on)
            pending[k] = np.flip(pic, axis=axes) if axes else pic.copy()
        elif name == "norm":
            odd, even, whole, m = op[2], op[3], op[4], op[5]
            pic = pic.copy()
            if not odd and not even and whole:
                norm_field(pic, slice(0, h), m)
            if even:
                norm_field(pic, slice(0, h, 2), m)
            if odd:
                norm_field(pic, slice(1, h, 2), m)
            pending[k] = pic
    out = {}
    for k in range(8):
        pic = current(k)
        if pic is not None:
            out[k] = pic.reshape(-1).tolist()
    return out


def main():
    with open(sys.argv[1]) as f:
        fixture = json.load(f)
    tables = Tables(fixture["tables"])
    page_now = fixture["page_now"]
    with open(sys.argv[2], "w") as out:
        for n, case in enumerate(fixture["cases"]):
            kind = case["kind"]
            if kind == "levels":
                for k, pixels in levels(case).items():
                    out.write(f"case {n} level{k} " + " ".join(map(str, pixels)) + "\n")
                continue
            if kind == "recolor":
                pixels = recolor(case, tables, page_now)
            elif kind == "remap":
                pixels = remap(case, tables, page_now)
            elif kind == "filter":
                pixels = filter_level(case, tables, page_now)
            else:
                pixels = unpalette(case, tables)
            out.write(f"case {n} pixels " + " ".join(map(str, pixels)) + "\n")


if __name__ == "__main__":
    main()
