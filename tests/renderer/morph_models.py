#!/usr/bin/env python3
"""Independent models of the morph warp and of the unfocus map passes.

Reads the cases a test wrote as JSON and writes one line of numbers per result:
"<kind> <case> 0 values..." with the four words of every pixel (alpha, red, green, blue).

warp: a code map is walked as a chain of index differences (24-bit codes of at least 0x1000000,
or bit 31 with 31-bit deltas), restarting per row from the last row-start index or running
through the whole map. A pixel takes the source pixel at its own place, at its target, or the
fraction w / 65536 of the way (floored), or turns transparent.

unfocus: the three methods, rows first, then columns, on int64 numpy words.
"""
import json
import sys

import numpy as np


def chain_targets(codes, w, h, layout):
    wide = layout == 2
    mask = 0x7FFFFFFF if wide else 0xFFFFFF
    flagged = (lambda c: c >> 31 == 1) if wide else (lambda c: c >= 0x1000000)
    targets = np.full((h, w), -1, dtype=np.int64)
    row_start = 0
    running = 0
    for y in range(h):
        t = row_start if layout != 0 else running
        for x in range(w):
            c = codes[y * w + x]
            if not flagged(c):
                continue
            t = (t + (c & mask)) & mask
            if x == 0:
                row_start = t
            targets[y, x] = t
        running = t
    return targets


def warp(case):
    w, h, layout = case["width"], case["height"], case["layout"]
    src = np.array(case["source"], dtype=np.int64).reshape(h, w, 4)
    out = np.array(case["destination"], dtype=np.int64).reshape(h, w, 4)
    targets = chain_targets(case["codes"], w, h, layout)
    mode = case["mode"]
    weights = case.get("weights")
    for y in range(h):
        for x in range(w):
            t = int(targets[y, x])
            if t < 0 or t >= w * h:
                out[y, x, 0] = 0
                continue
            ty, tx = divmod(t, w)
            if mode == "full":
                out[y, x] = src[ty, tx]
                continue
            wt = weights[y * w + x] if mode == "map" else case["weight"]
            if wt == 0:
                out[y, x] = src[y, x]
            elif wt == 65535 and mode == "map":
                out[y, x] = src[ty, tx]
            else:
                sy = y + (np.int64(wt) * (ty - y)) // 65536
                sx = x + (np.int64(wt) * (tx - x)) // 65536
                out[y, x] = src[sy, sx]
    return out.reshape(-1)


def step_weight(m, rate, shift):
    return min(max(((65535 - m) * rate) >> shift, 256), 32768)


def smear_line(px, mp, rate, shift):
    n = len(px)
    state = {"c": 0, "col": [0, 0, 0]}

    def visit(i):
        t = step_weight(int(mp[i]), rate, shift)
        o = int(px[i][0])
        col = [int(v) for v in px[i][1:]]
        c = state["c"]
        if c == 0:
            if o > 0:
                if o * t > 32767:
                    state["c"] = (o * t) >> 15
                    px[i][0] = state["c"]
                    state["col"] = col
                else:
                    px[i][0] = 0
            return
        run = state["col"]
        if o == 0:
            v = (c * t) >> 15
            if v == c:
                state["c"] = 0
                return
            px[i][0] = c - v
            px[i][1:] = run
            state["c"] = 0 if c - v == 1 else c - v - 1
            return
        if o == c:
            run = [r + ((t * (p - r)) >> 15) for r, p in zip(run, col)]
        elif o < c:
            k = o * 32768 // c
            run = [r + ((k * ((t * (p - r)) >> 15)) >> 15) for r, p in zip(run, col)]
            state["c"] = c + (((o - c) * t) >> 15)
        else:
            u = c * 32768 // o
            run = [p + ((u * (((t * (p - r)) >> 15) + r - p)) >> 15) for r, p in zip(run, col)]
            state["c"] = c + (((o - c) * t) >> 15)
        px[i][0] = state["c"]
        px[i][1:] = run
        state["col"] = run

    for i in range(n):
        visit(i)
    for i in range(n - 1, -1, -1):
        visit(i)


def peel_line(px, mp, rate, shift):
    n = len(px)
    state = {"e": 0}

    def visit(i):
        t = step_weight(int(mp[i]), rate, shift)
        g = int(px[i][0])
        e = state["e"]
        if e == 0:
            if g > 0:
                if g * t > 32767:
                    state["e"] = (g * t) >> 15
                    px[i][0] = state["e"]
                else:
                    px[i][0] = 0
            return
        if g == 0:
            state["e"] = 0
        elif e < g:
            state["e"] = e + ((t * (g - e)) >> 15)
            px[i][0] = state["e"]
        else:
            state["e"] = g

    for i in range(n):
        visit(i)
    for i in range(n - 1, -1, -1):
        visit(i)


def scatter_line(px, mp, kernels):
    n = len(px)
    acc = np.zeros((n, 5), dtype=object)
    for x in range(n):
        k = kernels[str(int(mp[x]) >> 8)]
        a = int(px[x][0])
        for j in range(len(k)):
            for pos in ({x - j, x + j} if j else {x}):
                if pos < 0 or pos >= n:
                    continue
                acc[pos][0] += k[j]
                l = a * k[j]
                if l > 0:
                    acc[pos][1] += l
                    for ch in range(3):
                        acc[pos][2 + ch] += (l * int(px[x][1 + ch])) >> 16
    for x in range(n):
        ws, al = acc[x][0], acc[x][1]
        if ws == 0:
            px[x][0] = 0
            continue
        px[x][0] = al // ws
        d = (al + 0xFFFF) >> 16
        if d == 0:
            continue  # transparent: colour words stay
        for ch in range(3):
            px[x][1 + ch] = acc[x][2 + ch] // d


def unfocus(case):
    w, h, method = case["width"], case["height"], case["method"]
    px = [list(case["frame"][4 * i:4 * i + 4]) for i in range(w * h)]
    mp = case["map"]
    for y in range(h):
        line = [px[y * w + x] for x in range(w)]
        lm = [mp[y * w + x] for x in range(w)]
        if method == "scatter":
            scatter_line(line, lm, case["row_kernels"])
        elif method == "smear":
            smear_line(line, lm, case["row_rate"], case["row_shift"])
        else:
            peel_line(line, lm, case["row_rate"], case["row_shift"])
    for x in range(w):
        line = [px[y * w + x] for y in range(h)]
        lm = [mp[y * w + x] for y in range(h)]
        if method == "scatter":
            scatter_line(line, lm, case["column_kernels"])
        elif method == "smear":
            smear_line(line, lm, case["column_rate"], case["column_shift"])
        else:
            peel_line(line, lm, case["column_rate"], case["column_shift"])
    return [int(v) for p in px for v in p]


def main():
    cases = json.load(open(sys.argv[1]))
    with open(sys.argv[2], "w") as out:
        for i, case in enumerate(cases.get("warp", [])):
            out.write("warp %d 0 %s\n" % (i, " ".join(str(int(v)) for v in warp(case))))
        for i, case in enumerate(cases.get("unfocus", [])):
            out.write("unfocus %d 0 %s\n" % (i, " ".join(str(v) for v in unfocus(case))))


main()
