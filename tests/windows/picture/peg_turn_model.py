# The peg geometry turned with its direction vector: P0 and P1 rotate and scale about Q by the
# complex ratio of the new R to the old one. Input: a JSON list of [P0, P1, Q, R, new R] (x, y
# each); output: "peg <i> points" with P0, P1, Q and the new R.
import json
import sys

import numpy as np

cases = json.load(open(sys.argv[1]))
with open(sys.argv[2], "w") as out:
    for i, c in enumerate(cases):
        v = np.array(c, dtype=np.float64).reshape(5, 2)
        z = v[:, 0] + 1j * v[:, 1]
        turn = z[4] / z[3]
        pegs = z[2] + (z[:2] - z[2]) * turn
        result = np.array([pegs[0], pegs[1], z[2], z[4]])
        flat = np.stack([result.real, result.imag], axis=1).reshape(-1)
        out.write("peg %d points %s\n" % (i, " ".join("%.17g" % x for x in flat)))
