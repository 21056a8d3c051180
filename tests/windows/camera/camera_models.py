#!/usr/bin/env python3
"""Models of the camera window's drawings: a mover path (lines, arcs, splines) mapped through the
view transform into device pixels. Reads the cases as JSON and writes one line per case:
"curve <case> 0 x0 y0 x1 y1 ..." with the curve sampled densely in pixel coordinates."""
import json
import sys

import numpy as np


def arc(start, end, radius, long_way, u):
    start = np.asarray(start, float)
    end = np.asarray(end, float)
    d = end - start
    c = np.hypot(*d)
    mid = start + d / 2
    if 4 * radius * radius < c * c:
        centre = mid
        phi = np.pi if radius < 0 else -np.pi
    else:
        h = np.sqrt((4 * radius * radius - c * c) / (c * c)) / 2
        normal = np.array([d[1], -d[0]])
        centre = mid + h * normal if radius >= 0 else mid - h * normal
        s = start - centre
        e = end - centre
        phi = np.arctan2(s[0] * e[1] - s[1] * e[0], s[0] * e[0] + s[1] * e[1])
    if long_way:
        phi = phi + 2 * np.pi if phi < 0 else phi - 2 * np.pi
    v = start - centre
    turn = phi * u
    return np.stack([centre[0] + v[0] * np.cos(turn) - v[1] * np.sin(turn),
                     centre[1] + v[0] * np.sin(turn) + v[1] * np.cos(turn)], axis=1)


def bezier(start, end, c1, c2, t):
    p0 = np.asarray(start, float)
    p3 = np.asarray(end, float)
    p1 = p0 + np.asarray(c1, float)
    p2 = p3 + np.asarray(c2, float)
    t = t[:, None]
    return ((1 - t) ** 3) * p0 + 3 * ((1 - t) ** 2) * t * p1 + 3 * (1 - t) * t * t * p2 + t ** 3 * p3


def to_pixels(case, points):
    tx, ty, s, c = case["transform"]
    u = tx + c * points[:, 0] + s * points[:, 1]
    v = ty - s * points[:, 0] + c * points[:, 1]
    return np.stack([case["width"] // 2 + u * case["px"], case["height"] // 2 - v * case["py"]], axis=1)


def main():
    cases = json.load(open(sys.argv[1]))["cases"]
    with open(sys.argv[2], "w") as out:
        for number, case in enumerate(cases):
            start = case["start"]
            parts = []
            u = np.linspace(0.0, 1.0, 2001)
            for seg in case["segments"]:
                end = seg["end"]
                if seg["kind"] == 1:
                    a = np.asarray(start, float)
                    b = np.asarray(end, float)
                    parts.append(a + (b - a) * u[:, None])
                elif seg["kind"] == 2:
                    parts.append(arc(start, end, seg["radius"], seg.get("long", 0), u))
                else:
                    parts.append(bezier(start, end, seg["c1"], seg["c2"], u))
                start = end
            pixels = to_pixels(case, np.concatenate(parts))
            out.write("curve %d 0 %s\n" % (number, " ".join("%.4f" % v for v in pixels.ravel())))


if __name__ == "__main__":
    main()
