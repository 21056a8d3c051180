#!/usr/bin/env python3
"""Checks the built-in base texts and key names against the list of the design documents.

Reads tools/design_texts.tsv (written by tools/text_harvest.py from the design documents) and
the built-in 'BASE' text table and key table of foundation/text_tables.cpp, and fails naming
every number whose design text or key is missing from the tables or differs there. The list is
committed, so the check runs where the design documents are not at hand.

Usage: text_check.py [--quiet] [REPOSITORY]   (REPOSITORY defaults to the folder above tools/)
"""
import os
import re
import sys

ENTRY = re.compile(r'\{\s*(\w+)\s*,\s*0\s*,\s*"((?:[^"\\]|\\.)*)"\s*\}')
ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', 'b': '\b', 'f': '\f', '0': '\0', '\\': '\\',
           '"': '"', "'": "'", '?': '?'}


def c_string(literal):
    """The bytes a C string literal stands for (the escapes the tables use)."""
    out = []
    i = 0
    while i < len(literal):
        c = literal[i]
        if c == '\\' and i + 1 < len(literal):
            out.append(ESCAPES.get(literal[i + 1], literal[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def named_numbers(header):
    """The enum names of foundation/text_tables.h that stand for numbers in the tables."""
    return {name: int(value, 0)
            for name, value in re.findall(r'\b(k\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)', header)}


def table(source, name, names):
    start = source.index(name + '[] = {')
    end = source.index('\n};', start)
    entries = {}
    for number, text in ENTRY.findall(source[start:end]):
        value = names[number] if number in names else int(number, 0)
        entries.setdefault(value, c_string(text))
    return entries


def design_list(path):
    entries = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            number, key, text = line.rstrip('\n').split('\t')
            entries[int(number)] = (key, text)
    return entries


def main(argv):
    args = [a for a in argv[1:] if a != '--quiet']
    quiet = len(args) != len(argv) - 1
    root = args[0] if args else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(root, 'foundation/text_tables.h'), encoding='utf-8') as f:
        names = named_numbers(f.read())
    with open(os.path.join(root, 'foundation/text_tables.cpp'), encoding='utf-8') as f:
        source = f.read()
    texts = table(source, 'kBaseTextTable', names)
    keys = table(source, 'kBaseKeyTable', names)
    design = design_list(os.path.join(root, 'tools/design_texts.tsv'))
    faults = []
    for number, (key, text) in sorted(design.items()):
        if text and number not in texts:
            faults.append('%d: text missing, the design has "%s"' % (number, text))
        elif text and texts[number] != text:
            faults.append('%d: text "%s", the design has "%s"' %
                          (number, texts[number], text))
        if key and number not in keys:
            faults.append('%d: key missing, the design has "%s"' % (number, key))
        elif key and keys[number] != key:
            faults.append('%d: key "%s", the design has "%s"' % (number, keys[number], key))
    for fault in faults:
        print('text_check: ' + fault)
    if faults:
        print('text_check: %d numbers differ from the design texts' % len(faults))
        return 1
    if not quiet:
        print('text_check: the %d design numbers agree with the built-in tables' % len(design))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
