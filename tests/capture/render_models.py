#!/usr/bin/env python3
"""Independent model of where a placed picture item lands.

Reads the cases a test wrote as JSON and writes one line per case: "corners <name> 0" and the
three corner pixels (top-left, top-right, bottom-left x and y), or "unplaced <name> 0".

The target pegs are taken into the placement frame's own units by solving the frame's linear
system; the picture's pegs are carried onto the targets by a complex similarity z -> a z + b
(its first peg onto the second target and back); a mirrored picture is first reflected across
its vertical axis (z -> -conj z) and its pegs then go onto the targets in their own order.
"""
import json
import sys

import numpy as np


def case_corners(c):
    frame = c["frame"]  # peg1 x, y, peg2 x, y, centre x, y, up x, y
    p = np.array(c["pegs"], dtype=float)
    t1 = np.array(frame[0:2], dtype=float)
    t2 = np.array(frame[2:4], dtype=float)
    centre = np.array(frame[4:6], dtype=float)
    up = np.array(frame[6:8], dtype=float)
    if not up.any() or np.array_equal(t1, t2):
        return None
    if not (np.array_equal(centre, [0, 0]) and np.array_equal(up, [0, 1])):
        # P = C + x R + y V with R = (V.y, -V.x).
        basis = np.array([[up[1], up[0]], [-up[0], up[1]]])
        t1 = np.linalg.solve(basis, t1 - centre)
        t2 = np.linalg.solve(basis, t2 - centre)
    if not (t2[0] * t1[1] > t2[1] * t1[0]):
        t1, t2 = t2, t1
    tr = c.get("transform")
    if tr and tr != [0, 0, 0, 1]:
        tx, ty, co, si = tr
        rot = np.array([[co, -si], [si, co]])
        t1 = rot @ t1 + [tx, ty]
        t2 = rot @ t2 + [tx, ty]
    z1, z2 = complex(*p[0:2]), complex(*p[2:4])
    w1, w2 = complex(*t1), complex(*t2)
    mirror = c["mirror"]
    if not mirror and np.isclose(z1, w2, rtol=0, atol=0) and np.isclose(z2, w1, rtol=0, atol=0):
        return None
    if mirror:
        z1, z2 = -z1.conjugate(), -z2.conjugate()
        a = (w1 - w2) / (z1 - z2) if z1 != z2 else 1
        b = w1 - a * z1
    else:
        a = (w2 - w1) / (z1 - z2) if z1 != z2 else 1
        b = w2 - a * z1
    iw, ih, ia = c["item"]
    s = iw / ih if ia == 0 or ia == natural(iw, ih) else ia / (65536 - ia)
    w, h, fa = c["out"]
    sy = h / 2
    sx = sy if fa == 0 or fa == natural(w, h) else ((65536 - fa) * w / fa) / 2
    out = []
    for corner in (complex(-s, 1), complex(s, 1), complex(-s, -1)):
        if mirror:
            corner = -corner.conjugate()
        m = a * corner + b
        out += [int(np.trunc(m.real * sx + w / 2)), int(np.trunc(sy - m.imag * sy))]
    return out


def natural(w, h):
    return -(-65536 * w // (w + h)) - 1


def main():
    cases = json.load(open(sys.argv[1]))
    with open(sys.argv[2], "w") as out:
        for c in cases["corners"]:
            r = case_corners(c)
            if r is None:
                out.write("unplaced %s 0\n" % c["name"])
            else:
                out.write("corners %s 0 %s\n" % (c["name"], " ".join(str(v) for v in r)))


main()
