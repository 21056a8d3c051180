#!/usr/bin/env python3
"""Per-pixel numpy model of the shader's OVER of an overlay level onto a target level.

Input: JSON {"cases": [{"target": [...], "overlay": [...], "light": 0 or 1}]} of expanded
pixel words. Output: one line "over <case> pixels <words...>" per case with the composed target.
The light form mixes squared channels and takes the root through the program's square-root
table: entry k is the high byte of ceil(sqrt(65535 k)).
"""
import json
import math
import sys

import numpy as np


def root_table():
    return np.array([0] + [(math.isqrt(65535 * k - 1) + 1) >> 8 for k in range(1, 65536)],
                    dtype=np.int64)


def compose(t, o, light, table):
    t = t.astype(np.int64)
    o = o.astype(np.int64)
    out = t.copy()
    o_true = o >= 0x1000000
    t_true = t >= 0x1000000
    o_ref = (o >= 0x10000) & ~o_true
    t_clear = t < 0x10000
    m = np.where(o_true, o >> 24, (o >> 16) & 255)
    s = np.where(t_true, t >> 24, (t >> 16) & 255)
    visible = o >= 0x10000
    replace = visible & ((m == 255) | t_clear)
    # Palette overlay: its page and index, the strengths add up.
    pal = o_ref & ~replace
    out = np.where(pal, (o & ~0xFF0000) | ((s + ((m * (256 - s)) >> 8)) << 16), out)
    # True-colour overlay on a palette target.
    on_ref = o_true & ~replace & ~t_true
    out = np.where(on_ref, (o & 0xFFFFFF) | ((s + ((m * (256 - s)) >> 8)) << 24), out)
    # True colour on true colour.
    both = o_true & ~replace & t_true
    a = s + ((m * (256 - s)) >> 8)
    a_safe = np.where(a == 0, 1, a)
    w = m * 255 // a_safe + 1
    mixed = a << 24
    for shift in (16, 8, 0):
        ct = (t >> shift) & 255
        co = (o >> shift) & 255
        if light:
            idx = ct * ct + (((co * co - ct * ct) * w) >> 8)
            c = table[np.clip(idx, 0, 65535)]
        else:
            c = ct + (((co - ct) * w) >> 8)
        mixed = mixed | (c << shift)
    same = ((t ^ o) & 0xFFFFFF) == 0
    mixed = np.where(same, (t & 0xFFFFFF) | (a << 24), mixed)
    out = np.where(both, mixed, out)
    out = np.where(replace, o, out)
    return out


def main(source, target):
    cases = json.load(open(source))["cases"]
    table = root_table()
    with open(target, "w") as out:
        for i, case in enumerate(cases):
            result = compose(np.array(case["target"]), np.array(case["overlay"]), case["light"], table)
            out.write("over %d pixels %s\n" % (i, " ".join(str(int(v)) for v in result)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
