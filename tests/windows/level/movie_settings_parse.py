#!/usr/bin/env python3
"""Reads a movie settings file ("ZEMB" "MOVS", big-endian) with struct, independently of the
program, checks every attribute record's CRC-16 (XMODEM, binascii.crc_hqx with 0) and prints
the values one a line ("name value"; lists "list name text"; records "record tag subtag
flags hex"; curves "curve k b0,b1,..."). Exits 1 with a message when the file breaks the layout."""
import binascii
import struct
import sys


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def parse(data):
    if len(data) < 32:
        fail("shorter than the header")
    magic, kind, flags, rate, width, height, aspect = struct.unpack_from(">4s4sIIIIH", data, 0)
    sharpness, options, unfocus, noise, interlace, count = struct.unpack_from(">6B", data, 26)
    if magic != b"ZEMB" or kind != b"MOVS":
        fail("wrong magic or kind")
    if flags & ~0x1F:
        fail("unknown flag bits")
    out = {
        "flags": flags, "rate": rate, "width": width, "height": height, "aspect": aspect,
        "sharpness": sharpness, "options": options, "unfocus": unfocus, "noise": noise,
        "interlace": interlace, "gamma_count": count, "lists": {}, "records": [],
    }
    pos = 32
    if flags & 1:
        if count < 1 or count > 5:
            fail("gamma flag with a count of %d" % count)
        out["gamma_flags"] = data[pos]
        out["curves"] = [list(data[pos + 1 + 10 * k: pos + 11 + 10 * k]) for k in range(count - 1)]
        pos += 1 + 10 * (count - 1)
    elif count:
        fail("a gamma count without the gamma flag")
    for bit, name in ((2, "owners"), (4, "readers"), (8, "disabled")):
        if flags & bit:
            end = data.index(b"\0", pos)
            out["lists"][name] = data[pos:end].decode("latin-1")
            pos = end + 1
    if flags & 0x10:
        while data[pos] == 0x30:
            tag, subtag, rflags, size, crc = struct.unpack_from(">BBBIH", data, pos + 1)
            body = data[pos + 10: pos + 10 + size]
            if len(body) != size:
                fail("record past the end")
            if binascii.crc_hqx(body, 0) != crc:
                fail("record CRC mismatch")
            out["records"].append({"tag": chr(tag), "subtag": subtag, "flags": rflags,
                                   "data": body.hex()})
            pos += 10 + size
        if data[pos] != 0:
            fail("records not ended by 0")
        pos += 1
    if pos != len(data):
        fail("%d bytes after the end" % (len(data) - pos))
    out["length"] = len(data)
    return out


if __name__ == "__main__":
    if binascii.crc_hqx(b"123456789", 0) != 0x31C3:
        fail("crc_hqx is not CRC-16/XMODEM here")
    with open(sys.argv[1], "rb") as f:
        values = parse(f.read())
    for key in ("length", "flags", "rate", "width", "height", "aspect", "sharpness", "options",
                "unfocus", "noise", "interlace", "gamma_count", "gamma_flags"):
        if key in values:
            print(key, values[key])
    for k, curve in enumerate(values.get("curves", [])):
        print("curve", k, ",".join(str(b) for b in curve))
    for name in ("owners", "readers", "disabled"):
        if name in values["lists"]:
            print("list", name, values["lists"][name])
    for r in values["records"]:
        print("record", r["tag"], r["subtag"], r["flags"], r["data"])
