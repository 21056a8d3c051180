#!/usr/bin/env python3
"""Packed drawing states (24 bytes) read with struct alone.

Usage: drawing_state_pack.py <cases>. Each line of <cases> holds a record in hex and the fields
the program read from it, as name=value pairs. The record is parsed here from its layout (bytes
0 to 13 as bit fields, 14 and 15 zero, two big-endian words at 16 and 20) and every field
compared; mismatches are printed and the exit status is 1.
"""
import struct
import sys


def fields(record):
    b = struct.unpack(">16B", record[:16])
    hidden, mask2 = struct.unpack(">II", record[16:24])

    def check(odd_bit, half_bit):
        return 2 if b[12] >> half_bit & 1 else b[6] >> odd_bit & 1

    shape = b[4] >> 4 & 7 | (b[9] >> 2 & 3) << 3
    healer_mode = b[13] >> 2 & 3
    return {
        "tool": b[0] & 15, "pen_page": b[0] >> 4 & 3, "gradient_on": b[0] >> 6 & 1,
        "patching": b[1], "tolerance": b[2], "pen_size": b[3],
        "pen_mode": b[4] & 15, "pen_shape": min(shape, 29), "fill_inside": b[4] >> 7,
        "shape": min(b[5] & 7, 6), "to_edges": b[5] >> 4 & 1, "draw_layer": b[11] & 7,
        "action": b[6] & 3, "gradient_kind": b[6] >> 2 & 3,
        "pressure": check(4, 0), "opacity": check(5, 1), "thickness": check(6, 2), "trace": b[6] >> 7,
        "unfocus": b[7], "underflow": b[8],
        "recolor": b[9] & 1, "step_palette": b[9] >> 1 & 1, "closure": b[9] >> 4 & 1,
        "use_range": b[9] >> 5 & 1, "range2": b[9] >> 6 & 1, "pattern": b[9] >> 7,
        "pen_pressure": b[10],
        "shadow": {0xC0: 2, 0x80: 1}.get(b[11] & 0xC0, 0),
        "clone_pattern": b[13] & 1, "healer": b[13] >> 1 & 1, "healer_mode": 0 if healer_mode == 3 else healer_mode,
        "hidden_sublayers": hidden, "sublayer_mask2": mask2,
    }


def main():
    bad = 0
    with open(sys.argv[1]) as cases:
        for n, line in enumerate(cases):
            parts = line.split()
            record = bytes.fromhex(parts[0])
            assert len(record) == 24, n
            want = fields(record)
            got = dict((k, int(v)) for k, v in (p.split("=") for p in parts[1:]))
            if set(got) != set(want):
                print("case", n, "fields differ:", sorted(set(got) ^ set(want)))
                bad += 1
                continue
            for k in want:
                if got[k] != want[k]:
                    print("case", n, parts[0], k, "program", got[k], "python", want[k])
                    bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
