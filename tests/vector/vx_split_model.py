#!/usr/bin/python3
# de Casteljau subdivision of cubic edges at t with numpy: for each case, the split point and the
# control points of both halves.
import json
import sys

import numpy as np

cases = json.load(open(sys.argv[1]))
with open(sys.argv[2], "w") as out:
    for n, c in enumerate(cases):
        p = np.array(c["points"], dtype=np.float64).reshape(4, 2)
        t = c["t"]
        a = p[:-1] * (1 - t) + p[1:] * t
        b = a[:-1] * (1 - t) + a[1:] * t
        m = b[0] * (1 - t) + b[1] * t
        rows = {"point": m, "first_c1": a[0], "first_c2": b[0], "second_c1": b[1], "second_c2": a[2]}
        for name, v in rows.items():
            out.write("split %d %s %r %r\n" % (n, name, float(v[0]), float(v[1])))
