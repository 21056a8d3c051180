#!/usr/bin/env python3
"""Independent models of the compositor's frame preparation and picture placement.

Reads the cases a test wrote as JSON and writes one line of numbers per expected result:
"<kind> <case> <n> values...".

fade: levels of effect runs (length, from, to, group, on-twos) and an optional Ease level; at
each asked frame the mixed and eased fade value of groups 0-7 (-1 where the group has no cell)
and the hold of the frame.

corners: a placement (tx, ty, b, a), an optional peg line pair, flip and mirror line, picture
and output sizes; the three corner pixels, from complex-number geometry: the picture's points
are mapped by the similarity that carries its peg line onto the placed bar line.
"""
import json
import sys

import numpy as np


def sq(d):
    return (np.int64(d) * d + 510) // 1020


def prod(x, y):
    return int(sq(x + y) - sq(x - y))


def run_values(a, b, o, n, weight):
    """Linear, eased and mixed value of a cell at offset o of n; changes."""
    if a == b:
        return a, a, False
    if n == 0:
        return a, a, True
    step = o * abs(b - a) // n
    linear = a + step if b > a else a - step
    if 2 * o < n:
        eased = a + (2 * o * (linear - a) // n if b > a else -((a - linear) * 2 * o // n))
    else:
        rest = 2 * n - 2 * o
        eased = b - (b - linear) * rest // n if b > a else b + (linear - b) * rest // n
    if weight == 0:
        mixed = eased
    elif weight == 255:
        mixed = linear
    else:
        mixed = eased + prod(weight, linear - eased)
    return mixed, eased, True


def cell_at(runs, frame):
    start = 0
    for run in runs:
        if frame < start + run[0]:
            return run, frame - start
        start += run[0]
    return None, None


def fade_case(case):
    out = []
    for frame in case["frames"]:
        hold = 10**9
        weight = 255
        if case.get("ease"):
            run, o = cell_at(case["ease"], frame)
            if run is not None:
                hold = min(hold, run[0] - o)
                off = o & ~1 if run[4] else o
                mixed, _, changes = run_values(run[1], run[2], off, run[0], 255)
                weight = prod(255, mixed)
                if changes:
                    hold = 1 if (not run[4] or hold < 2 or o % 2) else 2
        mixed_of = {}
        eased_of = {}
        for runs in case["levels"]:
            run, o = cell_at(runs, frame)
            if run is None:
                continue
            hold = min(hold, run[0] - o)
            off = o & ~1 if run[4] else o
            mixed, eased, changes = run_values(run[1], run[2], off, run[0], weight)
            g = run[3]
            if g in mixed_of:
                mixed_of[g] = prod(mixed, mixed_of[g])
                eased_of[g] = prod(eased, eased_of[g])
            else:
                mixed_of[g] = mixed
                eased_of[g] = eased
            if changes:
                hold = (2 - o % 2) if (run[4] and hold > 1) else 1
        values = []
        for g in range(8):
            values += [mixed_of.get(g, -1), eased_of.get(g, -1)]
        out.append((frame, values + [min(hold, case["limit"] - frame)]))
    return out


def similarity_point(t, z):
    tx, ty, b, a = t
    return complex(a * z.real + b * z.imag + tx, -b * z.real + a * z.imag + ty)


def corners_case(c):
    w, h, pa, fa, ow, oh = c["w"], c["h"], c["pa"], c["fa"], c["ow"], c["oh"]
    k = w / h if (w * 65537 + h - 1) // (w + h) == pa + 1 else pa / (65536 - pa)
    picture = np.array([complex(-k, 1), complex(k, 1), complex(-k, -1)])
    if c["flip"]:
        picture = -np.conj(picture)
    t = c["t"]
    if c.get("peg"):
        p = c["peg"]
        bar0 = similarity_point(t, complex(p[0], p[1]))
        bar1 = similarity_point(t, complex(p[2], p[3]))
        q0, q1 = complex(p[4], p[5]), complex(p[6], p[7])
        if c["flip"]:
            q0, q1 = -np.conj(q0), -np.conj(q1)
            bar0, bar1 = bar1, bar0
        # A peg line of no length only moves the picture.
        alpha = (bar1 - bar0) / (q1 - q0) if q0 != q1 else 1
        placed = alpha * picture + (bar0 - alpha * q0)
    else:
        placed = np.array([similarity_point(t, z) for z in picture])
    if c.get("mirror"):
        mx, my, dx, dy = c["mirror"]
        m = complex(mx, my)
        d = complex(dx, dy) / abs(complex(dx, dy))
        placed = m + d * d * np.conj(placed - m)
    hh = oh // 2
    kx = hh
    if (oh + ow * 65537 - 1) // (oh + ow) != fa + 1:
        kx = ((65536 - fa) * ow // fa) // 2
    xs = np.trunc(ow // 2 + kx * placed.real)
    ys = np.trunc(hh - hh * placed.imag)
    return [v for pair in zip(xs, ys) for v in pair]


def main():
    cases = json.load(open(sys.argv[1]))
    with open(sys.argv[2], "w") as out:
        for case in cases.get("fade", []):
            for frame, values in fade_case(case):
                out.write("fade %s %d %s\n" % (case["name"], frame, " ".join(str(int(v)) for v in values)))
        for case in cases.get("corners", []):
            values = corners_case(case)
            out.write("corners %s 0 %s\n" % (case["name"], " ".join("%d" % v for v in values)))


if __name__ == "__main__":
    main()
