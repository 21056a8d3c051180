"""Reads the pictures of a scene file as the program stores them, without the program: the scene
document (a head, then chunks; the records of each object follow its head record), the picture
item's header record ('H': width and height) and its stored picture data ('F': blocks of packed
words, plain or coded with a dictionary and prefix codes), unpacked into the run-coded picture
and expanded to one 32-bit pixel word per pixel (0xAARRGGBB; 0x0000FFFF is transparent).

usage as a module: scene_pictures(path) -> {name: Picture}; data_root_pictures(root, name) ->
[Picture] (the pictures of that name in the scene files of every movie of a data root)."""
import glob
import os
import struct

MARK = 0x0000FFFE

# The prefix codes of the dictionary indexes, by the size of the dictionary; each code's bits in
# stream order.
SMALL = "00 010 101 111 0111 1001 1100 1101 01100 01101 10000 10001"
MIDDLE = ("10 011 0001 0101 1111 00100 00111 11000 11011 000000 000010 001010 001100 010000 010001 "
          "010011 110011 110101 111001 111011 0000010 0000011 0000110 0000111 0010110 0010111 "
          "0011010 0011011 0100100 0100101 1100100 1100101 1101000 1101001 1110000 1110001 "
          "1110100 1110101")
LARGE = ("000 111 0111 1101 01001 01101 10100 11001 001011 010001 010111 100000 100110 101011 "
         "101100 0010000 0010100 0011000 0100000 0100001 0101100 0110000 0110001 1000010 1000011 "
         "1001011 1001110 1010101 1011010 1011011 00100010 00100011 00100100 00101010 00101011 "
         "00110010 00110011 01010000 01010001 01010010 01010011 01011010 01100100 01100101 "
         "01100110 01100111 10001000 10001001 10001010 10001011 10101000 10101001 10011110 "
         "10011111 11000000 11000001 11000010 11000011 11000100 11000101 001001010 001001011 "
         "001001100 001001101 001001110 001001111 001101000 001101001 001101010 001101011 "
         "001101100 001101101 001101110 001101111 001110000 010110110 010110111 010101000 "
         "010101001 010101010 010101011 010101100 010101101 010101110 010101111 100011000 "
         "100011001 100011010 100011011 100011100 100011101 100011110 100011111 100100000 "
         "100100001 100100010 100100011 100101000 100101001 100101010 110001100 110001101 "
         "110001110 110001111 101110000 101110001 101110010 101110011 101110100 101110101 "
         "101110110 101110111 101111000 101111001 101111010 101111011 101111100 101111101 "
         "101111110 101111111 0011100010 0011100011 0011100100 0011100101 0011100110 0011100111 "
         "0011101000 0011101001 0011101010 0011101011 0011101100 0011101101 0011101110 "
         "0011101111 0011110000 0011110001 0011110010 0011110011 0011110100 0011110101 "
         "0011110110 0011110111 0011111000 0011111001 0011111010 0011111011 0011111100 "
         "0011111101 0011111110 0011111111 1001010110 1001010111 1001001000 1001001001 "
         "1001001010 1001001011 1001001100 1001001101 1001001110 1001001111")
CODES = [{code: i for i, code in enumerate(table.split())} for table in (SMALL, MIDDLE, LARGE)]


class Damaged(Exception):
    pass


class Picture:
    def __init__(self, name, width, height, pixels):
        self.name, self.width, self.height, self.pixels = name, width, height, pixels

    def at(self, x, y):
        return self.pixels[y * self.width + x]


class Bits:
    """Codes packed from the least significant bit of each big-endian word upwards."""

    def __init__(self, words, start):
        self.words, self.word, self.bit = words, start, 0

    def take(self, count):
        value = 0
        for i in range(count):
            if self.word >= len(self.words):
                raise Damaged("codes run past the data")
            value |= ((self.words[self.word] >> self.bit) & 1) << i
            self.bit += 1
            if self.bit == 32:
                self.word, self.bit = self.word + 1, 0
        return value

    def end(self):
        """The first word after the last one used."""
        return self.word + (1 if self.bit else 0)


def dictionary_decode(bits, count, recent):
    entries, reference = [], 0
    for _ in range(count):
        selector = bits.take(2)
        if selector == 0:
            value = bits.take(5) + 1
        elif selector == 1:
            value = recent[bits.take(5)]
            if value > 0xFFFF:
                reference = value
        elif selector == 2:
            value = (reference & 0xFF000000) | bits.take(24)
            reference = value
        else:
            selector |= bits.take(2) << 2
            if selector == 3:
                value = bits.take(8) << 24 | (reference & 0xFFFFFF)
            elif selector == 7:
                value = bits.take(8) << 16 | (reference & 0xFFFF)
            elif selector == 11:
                value = bits.take(16)
            else:
                value = bits.take(32)
                reference = value
        entries.append(value)
    return entries


def unpack_blocks(words):
    """The packed words of stored picture data."""
    # Nine packed words or fewer are stored as they are, but a coded block may be as short: it
    # begins with the mark word, which no packed word is.
    if len(words) <= 9 and (not words or words[0] != MARK):
        return list(words)
    recent = [0x0000FFFF, 0xFF000000] + list(range(46, 16, -1))
    packed, at = [], 0
    while at < len(words):
        if words[at] != MARK:
            length = min(900, len(words) - at)
            if length == 900 and words[at + 899] < 0x8000 and at + 900 < len(words):
                length = 901
            packed += words[at:at + length]
            at += length
            continue
        if at + 1 >= len(words):
            raise Damaged("a coded block without its header")
        header = words[at + 1]
        count, length, coded = header & 0xFF, (header >> 8) & 0x3FFFFF, (header >> 30) & 1
        if not 1 <= count <= 160:
            raise Damaged(f"a dictionary of {count} entries")
        at += 2
        if coded:
            bits = Bits(words, at)
            entries = dictionary_decode(bits, count, recent)
            at = bits.end()
        else:
            entries = list(words[at:at + count])
            if len(entries) < count:
                raise Damaged("the dictionary runs past the data")
            at += count
        large = [e for e in entries if e > 32][:32]
        recent[:len(large)] = large
        table = CODES[0 if count <= 12 else 1 if count <= 38 else 2]
        bits = Bits(words, at)
        for _ in range(length):
            code = ""
            while code not in table:
                code += str(bits.take(1))
                if len(code) > 10:
                    raise Damaged("no code of the table")
            index = table[code]
            if index >= count:
                raise Damaged("a code past the dictionary")
            packed.append(entries[index])
        at = bits.end()
    return packed


def expand(packed, width, height):
    """The pixel words of the picture from its packed run-coded words."""
    pixels, at, stored = [], 0, None

    def next_word():
        nonlocal at
        if at >= len(packed):
            raise Damaged("the words end before the last row")
        at += 1
        return packed[at - 1]

    y = 0
    while y < height:
        if y > 0 and at < len(packed) and 0x8000 <= packed[at] <= 0xFFFD:
            rows = next_word() - 0x7FFF
            if rows > height - y:
                raise Damaged("a repeat past the last row")
            pixels += stored * rows
            y += rows
            continue
        row = []
        while len(row) < width:
            word = next_word()
            if word >= 0xFFFE:
                row.append(word)
            elif word < 0x8000 and word > 0:
                pixel = next_word()
                row += [pixel] * (word + 1)
            else:
                raise Damaged(f"word 0x{word:x} inside a row")
        if len(row) != width:
            raise Damaged("a run past the end of its row")
        pixels += row
        stored = row
        y += 1
    return pixels


def scene_pictures(path):
    """The picture items of the scene file by name, each with its main picture data."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"ZEMBOVMV":
        raise Damaged(f"{path} is no scene document")
    at = 16 + 32 * data[9]
    objects, current = {}, None
    while at + 12 <= len(data):
        head, = struct.unpack_from(">I", data, at)
        kind, length = head >> 29, 4 * (head & 0x1FFFFFFF)
        if kind == 0 or length < 12:
            break
        tag, subtag, flags = chr(data[at + 5]), data[at + 6], data[at + 7]
        size, = struct.unpack_from(">I", data, at + 8)
        payload = data[at + 12:at + length]
        if kind == 4 and flags & 1:
            name = payload.split(b"\0", 1)[0].decode("latin-1")
            current = objects.setdefault(name, {"kind": tag, "records": []})
        elif kind == 4 and current is not None:
            current["records"].append((tag, subtag, payload[:size]))
        elif kind != 4:
            current = None
        at += length
    pictures = {}
    for name, item in objects.items():
        if item["kind"] not in ("P", "X"):
            continue
        header = next((p for t, _, p in item["records"] if t == "H"), None)
        stored = next((p for t, s, p in item["records"] if t == "F" and s == 0), None)
        if header is None or stored is None:
            continue
        width, height = struct.unpack_from(">HH", header)
        words = list(struct.unpack(f">{len(stored) // 4}I", stored[:len(stored) // 4 * 4]))
        pictures[name] = Picture(name, width, height, expand(unpack_blocks(words), width, height))
    return pictures


def data_root_pictures(root, name):
    """The pictures of the name in the scene files of the movies of the data root, and the
    files read."""
    files = glob.glob(os.path.join(root, "movies", "*", "*.ba"))
    return [p for f in files for n, p in scene_pictures(f).items() if n == name], files
