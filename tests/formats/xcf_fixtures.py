#!/usr/bin/env python3
"""Writes small XCF files by GIMP's published XCF format, and beside each the pixel words the
reader must store for its layers.

Usage: xcf_fixtures.py FOLDER

For every fixture NAME it writes NAME.xcf and NAME.expect: the layers from the bottom of GIMP's
layer list to its top, each as width x height little-endian 32-bit words in the program's pixel
form (0xAARRGGBB; 0x0000FFFF transparent; indexed pixels strength << 16 | index), after the
layer's offsets, clipping and opacity.
"""
import os
import struct
import sys
import zlib

TRANSPARENT = 0x0000FFFF
RGB, GREY, INDEXED = 0, 1, 2


def channel(k, x, y, layer):
    return (x * (3 + k) + y * (5 + 2 * k) + layer * 40 + k * 17) & 255


def alpha(x, y):
    return 255 if (x + y) % 4 else (x * 9) & 255


def layer_pixel(base, bpp, x, y, layer):
    """The bytes of one pixel of a layer, channel by channel."""
    if base == INDEXED:
        values = [(x + 2 * y) % 16]
    elif base == GREY:
        values = [200 if y < 10 else channel(0, x, y, layer)]
    else:
        values = [channel(k, x, y, layer) for k in range(3)]
    if bpp > len(values):
        values.append(alpha(x, y))
    return values


def rle(data):
    out = bytearray()
    i, n = 0, len(data)
    while i < n:
        j = i + 1
        while j < n and data[j] == data[i]:
            j += 1
        if j - i >= 2:
            run = j - i
            if run <= 127:
                out += bytes([run - 1, data[i]])
            else:
                out += bytes([127]) + struct.pack('>H', run) + bytes([data[i]])
            i = j
            continue
        j = i
        while j < n and not (j + 1 < n and data[j] == data[j + 1]):
            j += 1
        literal = j - i
        if literal <= 127:
            out += bytes([256 - literal]) + bytes(data[i:j])
        else:
            out += bytes([128]) + struct.pack('>H', literal) + bytes(data[i:j])
        i = j
    return bytes(out)


class Layer:
    def __init__(self, name, w, h, bpp, index, x=0, y=0, opacity=255):
        self.name, self.w, self.h, self.bpp, self.index = name, w, h, bpp, index
        self.x, self.y, self.opacity = x, y, opacity


def tile_bytes(base, layer, compression, tx, ty, tw, th):
    pixels = [layer_pixel(base, layer.bpp, tx + i, ty + j, layer.index)
              for j in range(th) for i in range(tw)]
    if compression == 1:
        return b''.join(rle(bytes(p[k] for p in pixels)) for k in range(layer.bpp))
    raw = bytes(v for p in pixels for v in p)
    return zlib.compress(raw) if compression == 2 else raw


def prop(kind, payload):
    return struct.pack('>II', kind, len(payload)) + payload


def xcf_file(version, w, h, base, layers, compression, image_props=b'', offset_size=4, damage=''):
    pointer = '>Q' if offset_size == 8 else '>I'
    out = bytearray(b'gimp xcf file\0' if version == 0 else b'gimp xcf v%03d\0' % version)
    out += struct.pack('>III', w, h, base)
    if version >= 4:
        out += struct.pack('>I', 150)
    out += prop(17, bytes([compression])) + image_props + prop(0, b'')
    table = len(out)
    out += b'\0' * (offset_size * (len(layers) + 2))
    for n, layer in enumerate(layers):
        struct.pack_into(pointer, out, table + n * offset_size, len(out))
        layer_type = {RGB: 0, GREY: 2, INDEXED: 4}[base] + (1 if layer.bpp in (2, 4) else 0)
        name = layer.name.encode() + b'\0'
        out += struct.pack('>IIII', layer.w, layer.h, layer_type, len(name)) + name
        out += prop(6, struct.pack('>I', layer.opacity)) + prop(8, struct.pack('>I', 1))
        out += prop(15, struct.pack('>ii', layer.x, layer.y)) + prop(33, struct.pack('>f', 1.0))
        out += prop(0, b'')
        hierarchy_at = len(out)
        out += b'\0' * (2 * offset_size)
        struct.pack_into(pointer, out, hierarchy_at, len(out))
        out += struct.pack('>III', layer.w, layer.h, 5 if damage == 'bpp' else layer.bpp)
        level_at = len(out)
        out += b'\0' * (2 * offset_size)
        struct.pack_into(pointer, out, level_at, len(out))
        out += struct.pack('>II', layer.w + (damage == 'level'), layer.h)
        tiles = [(tx, ty) for ty in range(0, layer.h, 64) for tx in range(0, layer.w, 64)]
        tile_table = len(out)
        out += b'\0' * (offset_size * (len(tiles) + 1))
        for t, (tx, ty) in enumerate(tiles):
            struct.pack_into(pointer, out, tile_table + t * offset_size, len(out))
            data = tile_bytes(base, layer, compression, tx, ty,
                              min(64, layer.w - tx), min(64, layer.h - ty))
            out += bytes([127, 0, 0, 1]) if damage == 'rle0' else data
    return bytes(out)


def expected_layer(base, w, h, layer):
    words = [TRANSPARENT] * (w * h)
    for y in range(max(layer.y, 0), min(layer.y + layer.h, h)):
        for x in range(max(layer.x, 0), min(layer.x + layer.w, w)):
            v = layer_pixel(base, layer.bpp, x - layer.x, y - layer.y, layer.index)
            has_alpha = layer.bpp in (2, 4)
            a = (layer.opacity + 1) * v[-1] >> 8 if has_alpha else layer.opacity
            if layer.opacity == 0 or a == 0:
                words[y * w + x] = TRANSPARENT
            elif base == INDEXED:
                words[y * w + x] = a << 16 | v[0]
            elif base == GREY:
                words[y * w + x] = a << 24 | v[0] * 0x010101
            else:
                words[y * w + x] = a << 24 | v[0] << 16 | v[1] << 8 | v[2]
    return words


def parasite(name, flags, data):
    name = name.encode() + b'\0'
    return struct.pack('>I', len(name)) + name + struct.pack('>II', flags, len(data)) + data


def write(folder, name, version, w, h, base, layers, compression, props=b'', offset_size=4,
          damage=''):
    with open(os.path.join(folder, name + '.xcf'), 'wb') as f:
        f.write(xcf_file(version, w, h, base, layers, compression, props, offset_size, damage))
    with open(os.path.join(folder, name + '.expect'), 'wb') as f:
        for layer in reversed(layers):
            f.write(struct.pack('<%dI' % (w * h), *expected_layer(base, w, h, layer)))


def main():
    folder = sys.argv[1]
    # Version 0, one RGB layer of several tiles, RLE with long literals.
    write(folder, 'v0_rgb_rle', 0, 70, 67, RGB, [Layer('Background', 70, 67, 3, 0)], 1)
    # Grey, named as this program names layers: a top layer with alpha, larger than the image,
    # shifted and half opaque; the bottom one without alpha, with long runs.
    write(folder, 'v3_grey_rle', 3, 40, 30, GREY,
          [Layer('Sub-layer 1', 60, 50, 2, 1, -10, -10, 128), Layer('Sub-layer 2', 40, 30, 1, 0)],
          1, prop(19, struct.pack('>ff', 72.0, 72.0)))
    # Version 11: 64-bit offsets, zlib tiles, non-square resolution, the pegbar parasite and a
    # metadata parasite larger than a property buffer.
    pegbar = struct.pack('>IIII', 0x01020304, 0x0A0B0C0D, 0x11223344, 0xFFEEDDCC)
    parasites = (parasite('gimp-image-metadata', 1, b'x' * 12000) +
                 parasite('tamlo-pegbar', 1, pegbar))
    write(folder, 'v11_rgba_zlib', 11, 100, 70, RGB, [Layer('Sub-layer 1', 100, 70, 4, 0)], 2,
          prop(19, struct.pack('>ff', 72.0, 144.0)) + prop(21, parasites), 8)
    # Indexed with alpha, 16 colours, uncompressed.
    colours = bytes(v for i in range(16) for v in (i * 16, 255 - i * 16, i * 8))
    write(folder, 'v1_indexed_raw', 1, 20, 10, INDEXED, [Layer('Layer', 20, 10, 2, 0)], 0,
          prop(1, struct.pack('>I', 16) + colours))
    # Damaged files: bytes a pixel that do not fit the base type, a level of another size than
    # its layer, an RLE count of 0.
    for damage in ('bpp', 'level', 'rle0'):
        write(folder, 'damaged_' + damage, 0, 20, 10, RGB, [Layer('Layer', 20, 10, 3, 0)], 1,
              damage=damage)


if __name__ == '__main__':
    main()
