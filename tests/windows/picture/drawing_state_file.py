#!/usr/bin/env python3
"""A drawing-state file ('ZEMB' 'VPRS') parsed and written again with struct alone.

Usage: drawing_state_file.py <in> <out> <report>. Reads the file <in>, checks its layout (the
family magic, the kind, the length of the rest, records of 28 bytes or 60 with their 32 extension
bytes, three zero bytes before the marker) and writes to <report> one line per record: "record
<n> <bytes of the 56-byte slot in hex>" with the omitted extension read as 255. It then writes
the records again as a file of its own making to <out>.
"""
import struct
import sys


def parse(data):
    magic, kind, length = struct.unpack(">4s4sI", data[:12])
    assert magic == b"ZEMB" and kind == b"VPRS", (magic, kind)
    assert length == len(data) - 12, (length, len(data))
    at, slots = 12, []
    while at < len(data):
        head = data[at:at + 16]
        w1, w2 = struct.unpack(">II", data[at + 16:at + 24])
        zeros, marker = data[at + 24:at + 27], data[at + 27]
        assert zeros == b"\0\0\0" and marker in (0, 1), (zeros, marker)
        tail = data[at + 28:at + 60] if marker else b"\xff" * 32
        at += 60 if marker else 28
        slots.append(head + struct.pack(">II", w1, w2) + tail)
    assert at == len(data)
    return slots


def write(slots):
    body = b""
    for s in slots:
        tail = s[24:56]
        marker = 1 if tail != b"\xff" * 32 else 0
        body += s[:24] + b"\0\0\0" + bytes([marker]) + (tail if marker else b"")
    return struct.pack(">4s4sI", b"ZEMB", b"VPRS", len(body)) + body


def main():
    with open(sys.argv[1], "rb") as f:
        slots = parse(f.read())
    with open(sys.argv[3], "w") as out:
        for n, s in enumerate(slots):
            out.write("record %d %s\n" % (n, s.hex()))
    with open(sys.argv[2], "wb") as f:
        f.write(write(slots))


if __name__ == "__main__":
    main()
