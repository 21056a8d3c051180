#!/usr/bin/env python3
"""Walks an uncompressed SWF file by the published file format and prints what it found as
JSON: the header (version, length, frame rectangle, rate, frame count), each tag's code and
length, and for shapes, bitmaps, sounds and placements the fields read from their bit records.
Any record that does not end exactly where its tag ends, a length that does not match the file,
or a file that does not end with the End tag is reported in "errors".

The display list is played through as a player keeps it: a PlaceObject2 that adds a character
must find its depth free (or replace what it shows with the move flag), a move must find its
depth in use, RemoveObject2 must name a depth in use, characters must be defined before they are
placed, a clip layer must clip depths above its own, and the ShowFrame count must equal the
header's frame count. Faults go to "errors" too. Placements and removals note the frame (the
ShowFrames before them) they belong to.

With a second argument, the ADPCM data of every DefineSound is decoded (SWF ADPCM, mono) into
OUT.json ({"id": [samples...]}) and wrapped in a minimal FLV file OUT.<id>.flv (audio codec 1)
for a second decoder.

usage: swf_walk.py FILE [OUT]
"""
import json
import struct
import sys

STEPS = [7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55,
         60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307,
         337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411,
         1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358,
         5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500,
         20350, 22385, 24623, 27086, 29794, 32767]
INDEX_MOVES = {2: [-1, 2], 3: [-1, -1, 2, 4], 4: [-1, -1, -1, -1, 2, 4, 6, 8],
               5: [-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16]}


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


def adpcm_decode(data, count):
    """Mono SWF ADPCM: a 2-bit code size, then packets of a 16-bit first sample, a 6-bit step
    index and 4,095 codes; decodes every packet in full and answers the first count samples."""
    b = Bits(data)
    bits = b.ub(2) + 2
    moves = INDEX_MOVES[bits]
    sign = 1 << (bits - 1)
    out = []
    total = len(data) * 8
    while len(out) < count and b.pos + 22 <= total:
        predictor = b.sb(16)
        index = b.ub(6)
        out.append(predictor)
        for _ in range(4095):
            if b.pos + bits > total:
                break
            code = b.ub(bits)
            step = STEPS[index]
            diff = 0
            k = sign >> 1
            while k:
                if code & k:
                    diff += step
                step >>= 1
                k >>= 1
            diff += step
            predictor = predictor - diff if code & sign else predictor + diff
            predictor = max(-32768, min(32767, predictor))
            index = max(0, min(88, index + moves[code & (sign - 1)]))
            out.append(predictor)
    return bits, out[:count]


def flv_write(path, sound_flags, data):
    body = bytes([sound_flags]) + data
    tag = bytes([8]) + len(body).to_bytes(3, "big") + bytes(4) + bytes(3) + body
    with open(path, "wb") as f:
        f.write(b"FLV\x01\x04" + (9).to_bytes(4, "big") + bytes(4))
        f.write(tag + (len(tag)).to_bytes(4, "big"))


class DisplayList:
    def __init__(self, errors):
        self.errors = errors
        self.depths = {}
        self.defined = set()
        self.clips = []
        self.largest = 0
        self.frame = 0

    def define(self, ident):
        self.defined.add(ident)

    def place(self, tag):
        depth, flags = tag["depth"], tag["flags"]
        where = "frame %d depth %d" % (self.frame, depth)
        self.largest = max(self.largest, depth)
        if flags & 2:
            if tag["character"] not in self.defined:
                self.errors.append("%s: character %d placed before its definition" % (where, tag["character"]))
            if flags & 1:
                if depth not in self.depths:
                    self.errors.append("%s: replaces a character on a free depth" % where)
            elif depth in self.depths:
                self.errors.append("%s: adds a character on a depth in use" % where)
            self.depths[depth] = tag["character"]
        elif depth not in self.depths:
            self.errors.append("%s: moves on a free depth" % where)
        if flags & 0x40:
            if tag["clip"] <= depth:
                self.errors.append("%s: clip depth %d does not lie above" % (where, tag["clip"]))
            self.clips.append((depth, tag["clip"]))

    def remove(self, depth):
        if depth not in self.depths:
            self.errors.append("frame %d: RemoveObject2 on free depth %d" % (self.frame, depth))
        self.depths.pop(depth, None)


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
    display = DisplayList(errors)
    sounds = {}
    starts = []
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
                display.define(tag["id"])
            elif code == 14:
                tag["id"] = tb.u16()
                tag["format"] = body[2]
                tag["count"] = int.from_bytes(body[3:7], "little")
                bits, samples = adpcm_decode(body[7:], tag["count"])
                tag["code_bits"] = bits
                tag["packets"] = (tag["count"] + 4095) // 4096
                tag["decoded"] = len(samples)
                sounds[tag["id"]] = (body, samples)
                display.define(tag["id"])
                tb.pos = length * 8
            elif code == 15:
                tag["id"] = tb.u16()
                tag["info"] = tb.byte()
                tag["frame"] = shows
                starts.append([shows, tag["id"]])
                if tag["id"] not in sounds:
                    errors.append("StartSound of undefined sound %d" % tag["id"])
            elif code == 21:
                tag["id"] = tb.u16()
                tag["tables"] = body[2:6].hex()
                tag["jpeg_start"] = body[6:8].hex()
                tb.pos = length * 8
                display.define(tag["id"])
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
                tag["frame"] = shows
                display.place(tag)
            elif code == 9:
                tag["colour"] = [tb.byte() for _ in range(3)]
            elif code == 28:
                tag["depth"] = tb.u16()
                tag["frame"] = shows
                display.remove(tag["depth"])
            elif code == 1:
                shows += 1
                display.frame = shows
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
    if "frames" in out and shows != out["frames"]:
        errors.append("%d ShowFrames, header says %d" % (shows, out["frames"]))
    for depth, clip in display.clips:
        if depth == 1 and clip < display.largest:
            errors.append("the frame clip at depth 1 ends at %d below depth %d" % (clip, display.largest))
    out["largest_depth"] = display.largest
    out["placements"] = sum(1 for t in out["tags"] if t["code"] == 26)
    out["removals"] = sum(1 for t in out["tags"] if t["code"] == 28)
    out["starts"] = starts
    out["sequence"] = ",".join(str(t["code"]) for t in out["tags"])
    if len(sys.argv) > 2:
        decoded = {}
        for ident, (body, samples) in sounds.items():
            decoded[str(ident)] = samples
            flv_write("%s.%d.flv" % (sys.argv[2], ident), 0x10 | (body[2] & 0x0F), body[7:])
        with open(sys.argv[2] + ".json", "w") as f:
            json.dump(decoded, f)
    print(json.dumps(out))


main()
