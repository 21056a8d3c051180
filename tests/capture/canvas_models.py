#!/usr/bin/env python3
"""Independent models of the canvas operations, written with numpy over whole grids.

Reads the cases a test wrote as JSON ({"cases": [...]}) and writes one line per case:
"<kind> 0 <name>" followed by the resulting words. Kinds:
- warp: a deformation map warped by one drag (free, or about a pivot in mode 0 or 1);
- relax: a map smoothed along rows, then columns;
- invert: the inverse of a map (nearest scatter, then holes filled ring by ring);
- ramp: 1 to 255 keys spread over a colour ramp of 256 words.
"""
import json
import sys

import numpy as np


def tdiv(a, b):
    """Integer division truncating toward zero, element-wise."""
    a = np.asarray(a, dtype=object)
    b = np.asarray(b, dtype=object)
    q = np.vectorize(lambda x, y: abs(x) // abs(y) * (1 if (x >= 0) == (y >= 0) else -1), otypes=[object])
    return q(a, b)


def warp(c):
    w, h = c["w"], c["h"]
    src = np.array(c["map"], dtype=np.int64).reshape(h, w)
    x0, y0, x1, y1 = c["segment"]
    cx, cy = c["pivot"]
    e, mode = c["strength"], c["mode"]
    dx, dy = x1 - x0, y1 - y0
    if dx == 0 and dy == 0:
        return src.ravel()
    l2, d2 = dx * dx + dy * dy, w * w + h * h
    eff = 256 if l2 > d2 else e + 1 + ((255 - e) * l2) // d2
    r = max(1, l2 * 256 // eff)
    v = max(1, max(abs(dx), abs(dy)) * 256 // eff)
    ys, xs = np.mgrid[0:h, 0:w].astype(object)
    dist = (xs - x0) ** 2 + (ys - y0) ** 2
    if cx < 0:
        q = r + dist
        active = v * r >= q
        ex, ey = tdiv(dx * r, q), tdiv(dy * r, q)
    else:
        q = 8 * r + dist
        s = 16 * r
        active = v * s >= q
        ux, uy = tdiv(dx * s, q), tdiv(dy * s, q)
        if mode == 0:
            px, py = x0 - cx, y0 - cy
            g = px * px + py * py
            if g < 2:
                return src.ravel()
            i = px * ux + py * uy
            j = ux * py - uy * px
            ex = tdiv(i * (xs - cx) + j * (ys - cy), 2 * g)
            ey = tdiv(i * (ys - cy) - j * (xs - cx), 2 * g)
        else:
            b = (x0 - cx) * (x1 - cx) + (y0 - cy) * (y1 - cy)
            if b == 0:
                return src.ravel()
            p = (xs - cx) * (x1 - cx) + (ys - cy) * (y1 - cy)
            ex, ey = tdiv(ux * p, 2 * b), tdiv(uy * p, 2 * b)
    out = src.copy()
    for y in range(h):
        for x in range(w):
            if not active[y, x]:
                continue
            sx, sy = x + int(ex[y, x]), y + int(ey[y, x])
            if 0 <= sx < w and 0 <= sy < h:
                out[y, x] = src[sy, sx]
            else:
                word = int(src[y, x])
                nx = min(max((word & 0xFFFF) + int(ex[y, x]), 0), 0xFFFF)
                ny = min(max((word >> 16) + int(ey[y, x]), 0), 0xFFFF)
                out[y, x] = ny << 16 | nx
    return out.ravel()


def relax_lines(values):
    """Smooths every row of a 2-D array of one half."""
    o = values
    n = o.shape[1]
    if n < 2:
        return o
    f = o.copy()
    f[:, 1:] = (o[:, :-1] + o[:, 1:] + 1) >> 1
    b = f.copy()
    b[:, n - 2] = (f[:, n - 2] + o[:, n - 1]) >> 1
    if n > 2:
        b[:, : n - 2] = (f[:, : n - 2] + f[:, 1 : n - 1]) >> 1
    return b


def relax(c):
    w, h = c["w"], c["h"]
    m = np.array(c["map"], dtype=np.int64).reshape(h, w)
    halves = [m & 0xFFFF, m >> 16]
    halves = [relax_lines(relax_lines(a).T).T for a in halves]
    return (halves[1] << 16 | halves[0]).ravel()


def invert(c):
    w, h = c["w"], c["h"]
    m = np.array(c["map"], dtype=np.int64).reshape(h, w)
    tx = (m & 0xFFFF) - 0x4000
    ty = (m >> 16) - 0x4000
    best = np.full((h, w), np.iinfo(np.int64).max)
    value = np.zeros((h, w, 2), dtype=np.int64)  # column, row
    filled = np.zeros((h, w), dtype=bool)
    for k in range(h):
        for l in range(w):
            x, y = tx[k, l], ty[k, l]
            if 0 <= x < w and 0 <= y < h:
                d = (x - l) ** 2 + (y - k) ** 2
                if d < best[y, x]:
                    best[y, x] = d
                    value[y, x] = (l, k)
                    filled[y, x] = True
    while not filled.all():
        padded = np.pad(filled, 1)
        vals = np.pad(value, ((1, 1), (1, 1), (0, 0)))
        count = np.zeros((h, w), dtype=np.int64)
        total = np.zeros((h, w, 2), dtype=np.int64)
        for oy, ox in ((0, 1), (2, 1), (1, 0), (1, 2)):
            nb = padded[oy : oy + h, ox : ox + w]
            count += nb
            total += vals[oy : oy + h, ox : ox + w] * nb[:, :, None]
        take = (~filled) & (count > 0)
        if not take.any():
            break
        value[take] = total[take] // count[take][:, None]
        filled |= take
    return ((value[:, :, 1] << 16 | value[:, :, 0]) + 0x40004000).ravel()


def channels(word):
    return [(word >> s) & 0xFF for s in (24, 16, 8, 0)]


def ramp(c):
    keys = c["keys"]
    n = len(keys)
    out = [0xFFFF] * 256
    if n == 255:
        out[1:] = keys
        return out
    pos = [255 - (n - k) * 254 // (n - 1) for k in range(1, n + 1)] if n > 1 else [255]
    for k, p in zip(keys, pos):
        out[p] = k
    points = ([0] if n == 1 else []) + pos
    for lo, hi in zip(points[:-1], points[1:]):
        a, d = out[hi], out[lo]
        f = hi - lo
        for j in range(1, f):
            word = hi - j
            out[word] = between(a, d, f, j)
    return out


def is_palette(word):
    return word != 0xFFFF and (word >> 24) == 0


def between(a, d, f, j):
    if a == d:
        return a
    if d == 0xFFFF:
        if is_palette(a):
            s = max(1, ((a >> 16) & 0xFF) * (f - j) // f)
            return (a & ~0xFF0000) | s << 16
        al = max(1, (a >> 24) * (f - j) // f)
        return (a & 0xFFFFFF) | al << 24
    if not is_palette(d) and a == 0xFFFF:
        al = max(1, (d >> 24) * j // f)
        return (d & 0xFFFFFF) | al << 24
    if not is_palette(d) and not is_palette(a):
        ca, cd = channels(a), channels(d)
        mixed = [y + int(np.trunc((x - y) * (f - j) / f)) for x, y in zip(ca, cd)]
        return mixed[0] << 24 | mixed[1] << 16 | mixed[2] << 8 | mixed[3]
    if is_palette(d) and is_palette(a) and (a & 0xFFFF) == (d & 0xFFFF):
        sa, sd = (a >> 16) & 0xFF, (d >> 16) & 0xFF
        s = sd + int(np.trunc((sa - sd) * (f - j) / f))
        return (d & ~0xFF0000) | s << 16
    if is_palette(d) and a == 0xFFFF:
        s = max(1, ((d >> 16) & 0xFF) * j // f)
        return (d & ~0xFF0000) | s << 16
    return a if j <= f - 1 - f // 2 else d


def main():
    cases = json.load(open(sys.argv[1]))["cases"]
    kinds = {"warp": warp, "relax": relax, "invert": invert, "ramp": ramp}
    with open(sys.argv[2], "w") as out:
        for c in cases:
            words = kinds[c["kind"]](c)
            out.write("%s 0 %s %s\n" % (c["kind"], c["name"], " ".join(str(int(x)) for x in words)))


if __name__ == "__main__":
    main()
