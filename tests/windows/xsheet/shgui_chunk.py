#!/usr/bin/env python3
"""Decodes an x-sheet module settings chunk ('SHGU') written to a file, with struct alone."""
import struct
import sys


def signed(v):
    return -(v & 0x7FFF) if v & 0x8000 else v


def main():
    data = open(sys.argv[1], 'rb').read()
    assert data[:4] == b'SHGU'
    length = data[4]
    assert len(data) == length + 6
    left, top, width, height = struct.unpack('>HHHH', data[5:13])
    print('rect %d %d %d %d' % (signed(left), signed(top), width, height))
    side, advance, step = struct.unpack('>HHH', data[13:19])
    print('side %d advance %d step %d' % (side, signed(advance), step))
    pw, ph, m0, m1, px, py = struct.unpack('>HHHHHH', data[19:31])
    tags = [data[i:i + 4].decode() for i in (31, 35, 39, 44)]
    flags = data[43]
    end = data.index(b'\0', 48)
    path = data[48:end].decode()
    after = data[end + 1:]
    n0, n1 = struct.unpack('>HH', after[0:4])
    saver = after[4:8].decode()
    assert len(data) - 1 == end + 1 + 8, 'L counts 51 plus the path with its terminator'
    print('props %d %d %d %d' % (pw, ph, signed(px), signed(py)))
    print('memory %d %d %d %d' % (m0, m1, n0, n1))
    print('formats %s %s %s %s saver %s' % (tags[0], tags[1], tags[2], tags[3], saver))
    print('flags 0x%02x' % flags)
    print('path %s' % path)


main()
