#!/usr/bin/env python3
# Field shapes of frame sizes computed exactly with fractions: one "width height" pair a line in,
# the shape ceil(65536 w / (w + h)) - 1 held to 100..65434 out.
import math
import sys
from fractions import Fraction

for line in sys.stdin:
    parts = line.split()
    if len(parts) != 2:
        continue
    w, h = int(parts[0]), int(parts[1])
    shape = math.ceil(Fraction(65536 * w, w + h)) - 1
    print(min(max(shape, 100), 65434))
