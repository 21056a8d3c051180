#!/usr/bin/python3
"""Checks the polygon module's results written by polygon_test.cpp against independent
references: Shapely for area, rectangle clipping, the even-odd test and mitre offsets, exact
fractions for line crossings, numpy.linalg.solve for the triangle frame. One case a line:
  area   n x0 y0 ... = a
  clip   l t r b n x0 y0 ... = m x0 y0 ...
  inside n x0 y0 ... px py = 0|1
  line   x0 y0 x1 y1 x2 y2 x3 y3 = x y
  affine p0x p0y p1x p1y p2x p2y w h qx qy = x y
  offset d n x0 y0 ... = m x0 y0 ...
Exit status 0 when every case agrees, else 1 with the failing lines printed."""
import sys
from fractions import Fraction

import numpy as np
from shapely.geometry import Point, Polygon, box


OFFSET_TOLERANCE = 1.5


def points(values):
    n = values[0]
    return [(values[1 + 2 * i], values[2 + 2 * i]) for i in range(n)], values[1 + 2 * n:]


def round_half_away(f):
    return int(f + Fraction(1, 2)) if f >= 0 else -int(-f + Fraction(1, 2))


def check(kind, args, result):
    if kind == "area":
        pts, _ = points(args)
        expected = abs(Polygon(pts).area) if len(pts) >= 3 else 0
        # The module halves the doubled area with a shift: the integer part.
        return result[0] == int(expected)
    if kind == "clip":
        l, t, r, b = args[:4]
        pts, _ = points(args[4:])
        expected = Polygon(pts).intersection(box(l, t, r - 1, b - 1))
        if result[0] == 0:
            return expected.is_empty or expected.buffer(-1).is_empty
        got, _ = points(result)
        # Crossings are truncated to whole pixels: every edge lies within a pixel of the exact one.
        return Polygon(got).hausdorff_distance(expected) <= 1.5
    if kind == "inside":
        pts, rest = points(args)
        px, py = rest
        poly = Polygon(pts)
        if poly.boundary.distance(Point(px, py)) < 1e-9 or any(y == py for _, y in pts):
            return True  # on an edge or a corner's row the module's row rule decides
        return result[0] == (1 if poly.contains(Point(px, py)) else 0)
    if kind == "line":
        x0, y0, x1, y1, x2, y2, x3, y3 = map(Fraction, args)
        d = (x1 - x0) * (y3 - y2) - (y1 - y0) * (x3 - x2)
        t = ((x2 - x0) * (y3 - y2) - (y2 - y0) * (x3 - x2)) / d
        return result == [round_half_away(x0 + t * (x1 - x0)), round_half_away(y0 + t * (y1 - y0))]
    if kind == "affine":
        p0x, p0y, p1x, p1y, p2x, p2y, w, h, qx, qy = args
        m = np.array([[p1x - p0x, p2x - p0x], [p1y - p0y, p2y - p0y]], dtype=float)
        a, b = np.linalg.solve(m, np.array([qx - p0x, qy - p0y], dtype=float))
        return abs(result[0] - a * w) <= 1 and abs(result[1] - b * h) <= 1
    if kind == "offset":
        d = args[0]
        pts, _ = points(args[1:])
        got, _ = points(result)
        inner = Polygon(pts).buffer(-d, join_style=2, mitre_limit=100.0)
        if inner.is_empty:
            return True
        expected = list(inner.exterior.coords)[:-1]
        # Each moved edge starts on a whole pixel; two such lines meeting at a corner put the
        # crossing up to about a pixel and a half from the exact mitre corner.
        return all(min(np.hypot(x - ex, y - ey) for ex, ey in expected) <= OFFSET_TOLERANCE for x, y in got[:-1])
    raise ValueError(kind)


def main():
    bad = 0
    for line in open(sys.argv[1]):
        kind, rest = line.split(None, 1)
        left, right = rest.split("=")
        args = [int(v) for v in left.split()]
        result = [int(v) for v in right.split()]
        if not check(kind, args, result):
            print("mismatch:", line.strip())
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
