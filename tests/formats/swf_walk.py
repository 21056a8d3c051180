#!/usr/bin/env python3
"""Walks an uncompressed SWF file by the published file format and prints what it found as
JSON: the header (version, length, frame rectangle, rate, frame count), each tag's code and
length, and for shapes, bitmaps and placements the fields read from their bit records. Any
record that does not end exactly where its tag ends, a length that does not match the file, or
a file that does not end with the End tag is reported in "errors".

usage: swf_walk.py FILE
"""
import json
import sys


class Bits:
    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos * 8

    def ub(self, n):
        v = 0
        for _ in range(n):
            byte = self.data[self.pos >> 3]
            v = (v << 1) | ((byte >> (7 - (self.pos & 7))) & 1)
            self.pos += 1
        return v

    def sb(self, n):
        v = self.ub(n)
        return v - (1 << n) if n and v >> (n - 1) else v

    def align(self):
        self.pos = (self.pos + 7) & ~7

    def byte(self):
        self.align()
        v = self.data[self.pos >> 3]
        self.pos += 8
        return v

    def u16(self):
        return self.byte() | self.byte() << 8

    def at(self):
        return self.pos >> 3


def rect(b):
    n = b.ub(5)
    return [b.sb(n) for _ in range(4)]


def matrix(b):
    b.align()
    m = {}
    if b.ub(1):
        n = b.ub(5)
        m["scale"] = [b.sb(n), b.sb(n)]
    if b.ub(1):
        n = b.ub(5)
        m["rotate"] = [b.sb(n), b.sb(n)]
    n = b.ub(5)
    m["translate"] = [b.sb(n), b.sb(n)]
    b.align()
    return m


def cxform_alpha(b):
    b.align()
    has_add, has_mult = b.ub(1), b.ub(1)
    n = b.ub(4)
    out = {}
    if has_mult:
        out["mult"] = [b.sb(n) for _ in range(4)]
    if has_add:
        out["add"] = [b.sb(n) for _ in range(4)]
    b.align()
    return out


def shape(b, code):
    out = {"id": b.u16(), "bounds": rect(b)}
    b.align()
    count = b.byte()
    if count == 0xFF and code != 2:
        count = b.u16()
    fills = []
    for _ in range(count):
        kind = b.byte()
        if kind == 0:
            colour = [b.byte() for _ in range(4 if code == 32 else 3)]
            fills.append({"solid": colour})
        elif kind in (0x40, 0x41, 0x42, 0x43):
            bitmap = b.u16()
            fills.append({"bitmap": bitmap, "kind": kind, "matrix": matrix(b)})
        else:
            raise ValueError("fill style %d" % kind)
    lines = b.byte()
    if lines:
        raise ValueError("line styles")
    fill_bits, line_bits = b.ub(4), b.ub(4)
    records = {"moves": 0, "straight": 0, "curved": 0, "style_changes": 0}
    used = set()
    while True:
        if b.ub(1):
            if b.ub(1):
                n = b.ub(4) + 2
                if b.ub(1):
                    b.sb(n), b.sb(n)
                else:
                    b.ub(1)
                    b.sb(n)
                records["straight"] += 1
            else:
                n = b.ub(4) + 2
                for _ in range(4):
                    b.sb(n)
                records["curved"] += 1
        else:
            flags = b.ub(5)
            if flags == 0:
                break
            records["style_changes"] += 1
            if flags & 1:
                n = b.ub(5)
                b.sb(n), b.sb(n)
                records["moves"] += 1
            if flags & 2:
                used.add(b.ub(fill_bits))
            if flags & 4:
                used.add(b.ub(fill_bits))
            if flags & 8:
                b.ub(line_bits)
            if flags & 16:
                raise ValueError("new styles")
    b.align()
    out.update(records)
    out["fills"] = fills
    out["fill_bits"] = fill_bits
    out["largest_fill_used"] = max(used) if used else 0
    return out


def main():
    data = open(sys.argv[1], "rb").read()
    errors = []
    out = {"errors": errors, "tags": []}
    if data[:3] != b"FWS":
        errors.append("signature")
        print(json.dumps(out))
        return
    out["version"] = data[3]
    out["length"] = int.from_bytes(data[4:8], "little")
    if out["length"] != len(data):
        errors.append("length %d, file %d" % (out["length"], len(data)))
    b = Bits(data, 8)
    out["rect"] = rect(b)
    b.align()
    out["rate"] = b.u16()
    out["frames"] = b.u16()
    pos = b.at()
    shows = 0
    while pos < len(data):
        head = int.from_bytes(data[pos:pos + 2], "little")
        code, length = head >> 6, head & 63
        pos += 2
        long_form = length == 63
        if long_form:
            length = int.from_bytes(data[pos:pos + 4], "little")
            pos += 4
        body = data[pos:pos + length]
        if len(body) != length:
            errors.append("tag %d runs past the end" % code)
            break
        tag = {"code": code, "length": length, "long": long_form}
        try:
            tb = Bits(body)
            if code in (2, 22, 32):
                tag.update(shape(tb, code))
            elif code == 21:
                tag["id"] = tb.u16()
                tag["tables"] = body[2:6].hex()
                tag["jpeg_start"] = body[6:8].hex()
                tb.pos = length * 8
            elif code == 26:
                flags = tb.byte()
                tag["flags"] = flags
                tag["depth"] = tb.u16()
                if flags & 2:
                    tag["character"] = tb.u16()
                if flags & 4:
                    tag["matrix"] = matrix(tb)
                if flags & 8:
                    tag["cxform"] = cxform_alpha(tb)
                if flags & 0x40:
                    tag["clip"] = tb.u16()
            elif code == 9:
                tag["colour"] = [tb.byte() for _ in range(3)]
            elif code == 28:
                tag["depth"] = tb.u16()
            elif code == 1:
                shows += 1
            else:
                tb.pos = length * 8
            if tb.at() != length:
                errors.append("tag %d: records end at %d of %d" % (code, tb.at(), length))
        except (ValueError, IndexError) as e:
            errors.append("tag %d: %s" % (code, e))
        out["tags"].append(tag)
        pos += length
    if not out["tags"] or out["tags"][-1]["code"] != 0:
        errors.append("no End tag at the end")
    out["show_frames"] = shows
    out["sequence"] = ",".join(str(t["code"]) for t in out["tags"])
    print(json.dumps(out))


main()
