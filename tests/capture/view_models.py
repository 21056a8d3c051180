#!/usr/bin/env python3
"""Independent models of the picture view's mapping and of pegbar registration.

Reads the cases a test wrote as JSON and writes one line per result:
  "view <n> <name> x y inside"  a window point mapped to canvas pixels (floor division);
  "back <n> <name> x y"         a canvas point mapped to the window (quotients toward zero);
  "unit <n> <name> sx"          canvas pixels per field unit across;
  "corners <n> <name> x0 y0 x1 y1 x2 y2" or "plain <n> <name>" for a registered render.
Registration is modelled with complex numbers: the similarity that carries the picture's peg
line onto the target line (a mirrored picture being reflected first, z -> -conj z).
"""
import json
import sys

import numpy as np


def square_fraction(w, h):
    # the largest integer strictly below 65536 w / (w + h)
    q = 65536 * w / (w + h)
    f = int(np.floor(q))
    return f - 1 if f == q else f


def unit_width(w, h, f):
    if f == square_fraction(w, h):
        return h / 2
    return ((65536 - f) * w // f) / 2


def aspect(w, h, f):
    return w / h if f == square_fraction(w, h) else f / (65536 - f)


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def view_case(c):
    vx0, vy0 = c["origin"]
    al, at, ar, ab = c["area"]
    fox, foy = c["offset"]
    x1, y1, x2, y2 = c["visible"]
    fw, fh = c["size"]
    x, y = c["point"]
    dx, dy = x - vx0, y - vy0
    inside = int(al <= dx < ar and at <= dy < ab)
    fx, fy = dx + fox - al, dy + foy - at
    px = x1 + int(np.floor(fx * (x2 - x1) / fw))
    py = y1 + int(np.floor(fy * (y2 - y1) / fh))
    w = max(x2 - x1, 1)
    h = max(y2 - y1, 1)
    bx, by = vx0 + al - fox, vy0 + at - foy
    if c["centre"]:
        bx += fw // (2 * w)
        by += fh // (2 * h)
    qx, qy = c["canvas"]
    return (px, py, inside), (trunc_div((qx - x1) * fw, w) + bx, trunc_div((qy - y1) * fh, h) + by)


def corners_case(c):
    header = c["header"]  # width, height, fraction, pegs (4) or []
    pegs = header[3:] or [-0.75, -1.3125, 0.75, -1.3125]
    cell = c["cell"]
    k = [0, 1, 2, 3, -3, -1, -2, -3][(cell >> 8) & 7]
    z0, z1 = complex(pegs[0], pegs[1]), complex(pegs[2], pegs[3])
    z0, z1 = z0 + k * (z1 - z0), z1 + k * (z1 - z0)
    bar = c["pegbar"]
    place = c["placement"]
    if place == [0, 0, 0, 1]:
        place = None
    if bar is None:
        if place is None:
            return None
        bar = [-0.75, -1.3125, 0.75, -1.3125, 0, 0, 0, 1]
    ox, oy, r, s = bar[4:]
    if r * r + s * s == 0 or bar[0:2] == bar[2:4]:
        return None
    a, b = complex(bar[0], bar[1]), complex(bar[2], bar[3])
    if [ox, oy, r, s] != [0, 0, 0, 1]:
        # the pegbar maps z to (s - i r) z + o
        m = complex(s, -r)
        a, b = (a - complex(ox, oy)) / m, (b - complex(ox, oy)) / m
    if not (a.real * b.imag - a.imag * b.real >= 0):
        a, b = b, a
    if place is not None:
        lx, ly, lr, ls = place
        a, b = complex(ls, lr) * a + complex(lx, ly), complex(ls, lr) * b + complex(lx, ly)
    mirror = bool(cell & 0x800)
    if not mirror and a == z0 and b == z1:
        return None
    if mirror:
        z0, z1 = -z0.conjugate(), -z1.conjugate()
        alpha = (b - a) / (z0 - z1) if z0 != z1 else 1
        beta = b - alpha * z0
    else:
        alpha = (a - b) / (z0 - z1) if z0 != z1 else 1
        beta = a - alpha * z0
    s_aspect = aspect(*header[0:3])
    w, h, f = c["target"]
    sx, sy = unit_width(w, h, f), h / 2
    out = []
    for corner in (complex(-s_aspect, 1), complex(s_aspect, 1), complex(-s_aspect, -1)):
        if mirror:
            corner = -corner.conjugate()
        p = alpha * corner + beta
        out += [w / 2 + p.real * sx, h / 2 - p.imag * sy]
    return out


def main():
    cases = json.load(open(sys.argv[1]))
    with open(sys.argv[2], "w") as out:
        for n, c in enumerate(cases.get("view", [])):
            (px, py, inside), (bx, by) = view_case(c)
            out.write(f"view {n} {c['name']} {px} {py} {inside}\n")
            out.write(f"back {n} {c['name']} {bx} {by}\n")
        for n, c in enumerate(cases.get("unit", [])):
            out.write(f"unit {n} {c['name']} {unit_width(*c['size'])!r}\n")
        for n, c in enumerate(cases.get("corners", [])):
            got = corners_case(c)
            if got is None:
                out.write(f"plain {n} {c['name']}\n")
            else:
                out.write(f"corners {n} {c['name']} " + " ".join(repr(v) for v in got) + "\n")


main()
