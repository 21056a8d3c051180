#!/usr/bin/env python3
"""Model of the placement geometry of the camera window, in complex numbers: the bottom pegs
under a placement, the placement a peg line is read as, a picture's registration line for a
placement and the placement a registration line shows, and the straightening of a line onto the
nearer axis. Reads cases as JSON; writes "kind number name values" lines."""
import json
import sys

import numpy as np

PEGS = np.array([-0.75 - 1.3125j, 0.75 - 1.3125j])


def main():
    data = json.load(open(sys.argv[1]))
    with open(sys.argv[2], "w") as out:
        def put(kind, n, name, values):
            out.write("%s %d %s %s\n" % (kind, n, name, " ".join("%.12f" % v for v in values)))

        for n, (x, y, s, t) in enumerate(data["placements"]):
            pos = complex(x, y)
            # The pegs turned by -t and scaled by s, then moved to the position.
            line = PEGS * (s * np.exp(-1j * t)) + pos
            put("peg", n, "line", [line[0].real, line[0].imag, line[1].real, line[1].imag])
            # The registration line: the pegs less the position, turned by t and divided by s.
            reg = (PEGS - pos) * np.exp(1j * t) / (s if s != 0 else 1)
            put("reg", n, "line", [reg[0].real, reg[0].imag, reg[1].real, reg[1].imag])
        for n, (x0, y0, x1, y1) in enumerate(data["lines"]):
            z0, z1 = complex(x0, y0), complex(x1, y1)
            # The placement whose bottom pegs fall on the line: factor w, position z0 - pegs0 * w.
            w = (z1 - z0) / (PEGS[1] - PEGS[0])
            pos = z0 - PEGS[0] * w
            put("read", n, "placement", [pos.real, pos.imag, -w.imag, w.real])
            # The placement a registration line shows.
            k = (PEGS[1] - PEGS[0]) / (z1 - z0) if z1 != z0 else 1
            shown = PEGS[0] - z0 * k
            put("shows", n, "placement", [shown.real, shown.imag])
            # Straightened: the same length along the nearer axis, about the centre.
            d = z1 - z0
            length = abs(d)
            if abs(d.real) >= abs(d.imag):
                nd = complex(np.copysign(length, d.real), 0)
            else:
                nd = complex(0, np.copysign(length, d.imag))
            c = (z0 + z1) / 2
            put("straight", n, "line", [(c - nd / 2).real, (c - nd / 2).imag, (c + nd / 2).real, (c + nd / 2).imag])


if __name__ == "__main__":
    main()
