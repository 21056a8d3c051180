#!/usr/bin/env python3
"""Writes the charmap files (".cst") that the program ships in var/charmaps/.

A charmap file lists, one item a line, external bytes in hexadecimal, a mark ('=' both ways,
'<' encoding only, '>' decoding only) and the internal characters they stand for. The internal
text form is 7-bit: a character outside ASCII is a three-byte escape, a backslash, a mark and a
base character. The escapes used here:

  accented letters   \\ + accent mark + letter, the marks:
                       ` grave   ' acute   ^ circumflex   ~ tilde   : diaeresis   . ring
                       , cedilla ; double acute  < caron   ( breve   ) ogonek   ! dot above
                       - macron
  special letters    \\E ligature (\\EA = AE), \\/ stroke or eth/thorn (\\/O, \\/D, \\/T),
                     \\# bar (Croatian D with stroke, T with stroke), \\& dotless i, kra, eng
  signs              \\_ and a base (\\_c cent, \\_L pound, \\_s sharp s, \\__ no-break space ...)
  Greek              \\* and a Latin base (\\*a alpha ... \\*w omega), \\+ with tonos,
                     \\@ with dialytika, \\% with dialytika and tonos
  Cyrillic           \\{ and a Latin base for 26 letters, \\} for the other 20

The letter case of the base is the letter case of the character, so upper-casing an internal
text (which upper-cases escape bases) upper-cases these letters too.

Written files: utf-8.cst and 8859-1, -2, -4, -5, -7 and -9.cst. Every escape stands for exactly
one character, checked here; the program's tests check each file against iconv, byte by byte.
Usage: make_charmaps.py OUTPUT_FOLDER
"""
import os
import sys
import unicodedata

PARTS = (1, 2, 4, 5, 7, 9)

ACCENT_MARKS = {
    0x0300: '`', 0x0301: "'", 0x0302: '^', 0x0303: '~', 0x0308: ':', 0x030A: '.',
    0x0327: ',', 0x030B: ';', 0x030C: '<', 0x0306: '(', 0x0328: ')', 0x0307: '!',
    0x0304: '-',
}

# Signs and letters that do not decompose into an ASCII letter and one accent.
SPECIAL = {
    # ISO 8859-1 signs, the escapes the program's printing and name conversions use.
    0x00A0: '__', 0x00A1: '_!', 0x00A2: '_c', 0x00A3: '_L', 0x00A4: '_0', 0x00A5: '_Y',
    0x00A6: '_|', 0x00A7: '_$', 0x00A8: '_:', 0x00A9: '_C', 0x00AA: '_a', 0x00AB: '_<',
    0x00AC: '_p', 0x00AD: '_-', 0x00AE: '_R', 0x00AF: '_=', 0x00B0: '_o', 0x00B1: '_+',
    0x00B2: '_2', 0x00B3: '_3', 0x00B4: "_'", 0x00B5: '_u', 0x00B6: '_P', 0x00B7: '_.',
    0x00B8: '_,', 0x00B9: '_1', 0x00BA: '_O', 0x00BB: '_>', 0x00BC: '_q', 0x00BD: '_h',
    0x00BE: '_t', 0x00BF: '_?', 0x00D7: '_x', 0x00DF: '_s', 0x00F7: '_%',
    0x00C6: 'EA', 0x00E6: 'Ea', 0x00D0: '/D', 0x00F0: '/d', 0x00D8: '/O', 0x00F8: '/o',
    0x00DE: '/T', 0x00FE: '/t',
    # Latin letters of ISO 8859-2, -4 and -9.
    0x0110: '#D', 0x0111: '#d', 0x0166: '#T', 0x0167: '#t', 0x0141: '/L', 0x0142: '/l',
    0x0131: '&i', 0x0138: '&k', 0x014A: '&N', 0x014B: '&n',
    # Spacing accents and other signs.
    0x02D8: '_(', 0x02DB: '_)', 0x02C7: '_v', 0x02DD: '_;', 0x02D9: '_d',
    0x2018: '_[', 0x2019: '_]', 0x20AC: '_e', 0x20AF: '_D', 0x037A: '_i', 0x0384: '_*',
    0x0385: '_&', 0x2015: '_/', 0x2116: '_N',
}

GREEK = 'a\u03b1 b\u03b2 g\u03b3 d\u03b4 e\u03b5 z\u03b6 h\u03b7 q\u03b8 i\u03b9 k\u03ba ' \
        'l\u03bb m\u03bc n\u03bd c\u03be o\u03bf p\u03c0 r\u03c1 s\u03c3 j\u03c2 t\u03c4 ' \
        'u\u03c5 f\u03c6 x\u03c7 y\u03c8 w\u03c9'
GREEK_TONOS = 'a\u03ac e\u03ad h\u03ae i\u03af o\u03cc u\u03cd w\u03ce'
GREEK_DIALYTIKA = 'i\u03ca u\u03cb'
GREEK_BOTH = 'i\u0390 u\u03b0'
CYRILLIC_MAIN = 'a\u0430 b\u0431 v\u0432 g\u0433 d\u0434 e\u0435 j\u0436 z\u0437 i\u0438 ' \
                'y\u0439 k\u043a l\u043b m\u043c n\u043d o\u043e p\u043f r\u0440 s\u0441 ' \
                't\u0442 u\u0443 f\u0444 h\u0445 c\u0446 q\u0447 w\u0448 x\u0449'
CYRILLIC_MORE = 't\u044a y\u044b m\u044c e\u044d u\u044e a\u044f o\u0451 d\u0452 g\u0453 ' \
                'c\u0454 s\u0455 i\u0456 x\u0457 j\u0458 l\u0459 n\u045a q\u045b k\u045c ' \
                'w\u045e z\u045f'


def add_script(table, mark, pairs):
    for pair in pairs.split():
        base, char = pair[0], pair[1]
        table[ord(char)] = mark + base
        upper = char.upper()
        if len(upper) == 1 and upper != char:
            table[ord(upper)] = mark + base.upper()


def script_escapes():
    table = {}
    add_script(table, '*', GREEK)
    add_script(table, '+', GREEK_TONOS)
    add_script(table, '@', GREEK_DIALYTIKA)
    add_script(table, '%', GREEK_BOTH)
    add_script(table, '{', CYRILLIC_MAIN)
    add_script(table, '}', CYRILLIC_MORE)
    return table


SCRIPTS = script_escapes()


def escape_of(code_point):
    """The mark and base of a non-ASCII character."""
    if code_point in SPECIAL:
        return SPECIAL[code_point]
    if code_point in SCRIPTS:
        return SCRIPTS[code_point]
    parts = unicodedata.normalize('NFD', chr(code_point))
    if len(parts) == 2 and ord(parts[0]) < 0x80 and ord(parts[1]) in ACCENT_MARKS:
        return ACCENT_MARKS[ord(parts[1])] + parts[0]
    raise SystemExit('no escape for U+%04X %s' % (code_point, unicodedata.name(chr(code_point))))


def ascii_items():
    """The 7-bit items, in collation order: blank, punctuation, then letters A a B b ..."""
    items = ['20 =', '09 = \\t', '0A = \\n', '0D = \\r', '08 = \\b', '0C = \\f',
             '22 = \\"', '22 < "', '5C = \\\\']
    punctuation = [c for c in range(0x21, 0x7F)
                   if not chr(c).isalnum() and c not in (0x22, 0x5C, 0x2E)]
    for c in punctuation:
        items.append('%02X = %s' % (c, chr(c)))
    items.append('2E = .')
    for c in range(0x30, 0x3A):
        items.append('%02X = %s' % (c, chr(c)))
    for upper in range(0x41, 0x5B):
        items.append('%02X = %s' % (upper, chr(upper)))
        items.append('%02X = %s' % (upper + 0x20, chr(upper + 0x20)))
    return items


def part_characters(part):
    """(byte, code point) for every character of ISO 8859-part from 0xA0 on."""
    out = []
    for byte in range(0xA0, 0x100):
        try:
            out.append((byte, ord(bytes([byte]).decode('iso8859-%d' % part))))
        except UnicodeDecodeError:
            pass
    return out


def header(title):
    return ['/* %s: generated by tools/make_charmaps.py, do not edit. */' % title, '']


def write(folder, name, lines):
    path = os.path.join(folder, name)
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    every = {}
    for part in PARTS:
        lines = header('ISO 8859-%d' % part) + ascii_items()
        seen = {}
        for byte, code_point in part_characters(part):
            escape = escape_of(code_point)
            if escape in seen:
                raise SystemExit('8859-%d: %s used twice' % (part, escape))
            seen[escape] = byte
            every[code_point] = escape
            lines.append('%02X = \\%s' % (byte, escape))
        write(folder, '8859-%d.cst' % part, lines)

    owners = {}
    for code_point, escape in every.items():
        if owners.setdefault(escape, code_point) != code_point:
            raise SystemExit('%s stands for U+%04X and U+%04X' % (escape, owners[escape], code_point))

    lines = header('UTF-8') + ascii_items()
    for code_point in sorted(every):
        encoded = ' '.join('%02X' % b for b in chr(code_point).encode('utf-8'))
        lines.append('%s = \\%s' % (encoded, every[code_point]))
    # Combining accents apply to the letter decoded just before them.
    for code_point, mark in sorted(ACCENT_MARKS.items()):
        encoded = ' '.join('%02X' % b for b in chr(code_point).encode('utf-8'))
        lines.append('%s > \\%s@' % (encoded, mark))
    write(folder, 'utf-8.cst', lines)


if __name__ == '__main__':
    main()
