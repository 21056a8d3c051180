#!/usr/bin/env python3
"""Collects the program's texts from the design documents.

Reads every .md file of the design documents folder given as the argument and gathers each
text number that the documents give together with its English text and, where they give it,
its key name. The documents write these in a handful of forms:

  texts 4385 "Level properties", 4387 "New level below"     number before the text
  "Delete" (16399), "Pause" (20571)                          text with its number in brackets
  "Reset this" (103, text 8705)                              a gadget number, then the text's
  "Skip", "On frame", "Length" (41233, 41235, 41237)         texts, then their numbers
  (0x100060, ...), whose text is "No picture selected. ..."  number, then the text
  `scene_no_rename` (0x100038)                               key with its number in brackets
  `load_scenes` (0x200040: the number of scenes ...)         the same, with what the text says
  `movie_no_name` (0x10002C, "You ...")                      key, number and text
  9483 "Pressure" (`paint_pressure`)                         number, text and key
  20737 "Tamlo (TKS)" (text key "file_type_ovmv")            number, text and key
  GUI text 0x10007A (key "fault")                            number with its key
  | 65830 | key_space | "Space" |                            table row: number, key, text
  | 0 | 20641, file_no_dialog | "Disable dialogs" |          table row: "number, key", text
  | "GIF" | 20999, file_type_gif | "gif" |                   table row: text, "number, key"

A bare number before a text is taken for a text number only where it reads as one: a number
of 4096 or more written in decimal, or any number right after a word that names texts
("text", "texts", "title", "message", ...), or a number in a list of such pairs that follows
that word. Numbers that the documents use for flags, bit masks, aspect values or element codes
stand before quoted names too; the rules keep them out.

Writes the list as tab-separated lines "number<TAB>key<TAB>text" sorted by number
(the key or the text empty where no document gives it; the text in the internal text form,
exactly as the documents quote it). A number given with two different texts or keys is
reported on standard error, and the form given most often kept.

Usage: text_harvest.py DESIGN_FOLDER [OUTPUT]   (OUTPUT defaults to tools/design_texts.tsv)
"""
import glob
import os
import re
import sys

# A quoted text: the internal text form writes typographic quotes as \^" and \'" inside it.
QUOTED = r'"((?:\\[\^\'`:;~]"|\\[^"\n]|[^"\\\n])*)"'
NUMBER = r'(0x[0-9A-Fa-f]+|\d+)'
KEY = r'([a-z_][a-z0-9_]*)'

HIGHEST = 0x200084  # the highest number of the base text table
# Status codes that the documents put in brackets after a logged or reported phrase.
STATUS_CODES = {41487, 9982}
CUE = re.compile(
    r'\b(?:texts?|text ids?|text numbers?|titles?|titled|messages?|questions?|labels?|'
    r'buttons?|tips?|headings?)(?:\s+is)?\s*:?\s*\(?$', re.IGNORECASE)
# Words that make a number before a quoted name something other than a text number.
NOT_TEXT = re.compile(r'(?:\bbits?|\bflags?|\bmask|aspect|display text\)|\bcodes?|\bvalues?|'
                      r'\bpresets? \(?|\bnames?d?(?: by these texts)?|'
                      r'\belement|\bvariant|\bclass(?:es)?|\bbytes?|\btags?)\s*:?\s*$',
                      re.IGNORECASE)

PAIR_BEFORE = re.compile(NUMBER + r'\s+' + QUOTED + r'(?:\s+\((?:`' + KEY + r'`|text key "' + KEY +
                         r'")\))?')
TEXT_THEN_NUMBER = re.compile(QUOTED + r'\s+\((text (?:id )?)?' + NUMBER +
                              r'(?:,\s*`' + KEY + r'`)?(\)|,(?!\s*[\d`]))')
# "Skip", "On frame", "Length" (41233, 41235, 41237): texts, then their numbers in order.
TEXTS_THEN_NUMBERS = re.compile(r'((?:' + QUOTED + r',\s*(?:and\s+)?)+' + QUOTED + r')\s+\((' +
                                NUMBER + r'(?:,\s*' + NUMBER + r')+)\)')
# `message_show_once` (0x100060, ...), whose text is "No picture selected. ..."
WHOSE_TEXT = re.compile(r'\(' + NUMBER + r'[^()\n]{0,80}\),? whose text is ' + QUOTED)
# "Reset this" (103, text 8705): a gadget number, then the text number.
TEXT_THEN_GADGET_TEXT = re.compile(QUOTED + r'\s+\(\d+,\s*text\s+' + NUMBER + r'\)')
TEXT_THEN_KEY_NUMBER = re.compile(QUOTED + r'\s+\(`' + KEY + r'`,\s*' + NUMBER + r'\)')
KEY_NUMBER = re.compile(r'`' + KEY + r'`\s+\(' + NUMBER + r'(?:,\s*' + QUOTED + r')?[):]')
NUMBER_KEY_WORD = re.compile(NUMBER + r'\s+\((?:text )?key "' + KEY + r'"\)')
ROW_NUMBER_KEY_TEXT = re.compile(r'\|\s*' + NUMBER + r'\s*\|\s*' + KEY + r'\s*\|\s*' + QUOTED +
                                 r'\s*\|')
ROW_TEXT_NUMBER_COMMA_KEY = re.compile(r'\|\s*' + QUOTED + r'\s*\|\s*' + NUMBER + r',\s*' + KEY +
                                       r'\s*\|')
ROW_NUMBER_COMMA_KEY = re.compile(r'(?<!")\s\|\s*' + NUMBER + r',\s*' + KEY + r'\s*\|\s*' + QUOTED +
                                  r'\s*\|')
ROW_NUMBER_COMMA_KEY_ONLY = re.compile(r'\|\s*' + NUMBER + r',\s*' + KEY + r'\s*\|')


def is_text_number(value):
    return 1 <= value <= HIGHEST and value not in STATUS_CODES


def is_flag(value):
    return value >= 256 and value & (value - 1) == 0


def list_head(text, start):
    """The text of the line before the number at start, less the earlier items of the same
    list (', 4387 "New level below"', '"Pause" (20571) and ', '; 1: ')."""
    prefix = text[max(0, start - 400):start]
    line_start = prefix.rfind('\n')
    if line_start >= 0:
        prefix = prefix[line_start + 1:]
    item = re.compile(r'(?:' + NUMBER + r'\s+' + QUOTED + r'|' + QUOTED + r'\s+\(' + NUMBER +
                      r'\)|;\s*\d+:|\d+:)\s*(?:,|and|or)?\s*(?:and |or )?$')
    while True:
        m = item.search(prefix)
        if not m or m.start() == len(prefix):
            break
        prefix = prefix[:m.start()]
    return prefix


def cue_before(text, start):
    """True when the number at start follows a word that names texts, directly or through a
    list of number-and-text pairs."""
    head = list_head(text, start)
    return not NOT_TEXT.search(head) and bool(CUE.search(head))


def names_no_text(text, start):
    """True when the list that holds the number at start is one of flags, codes or values."""
    return bool(NOT_TEXT.search(list_head(text, start)))


def reads_as_name(text):
    """Identifiers in quotes (action and element names) are not English texts."""
    return re.fullmatch(r'[a-z0-9]+(?:_[a-z0-9]+)+', text) is not None


class Harvest:
    def __init__(self):
        # number -> {'text': {text: [places]}, 'key': {key: [places]}}
        self.entries = {}
        self.functions = set()

    def add(self, number, key, text, where):
        if not is_text_number(number):
            return
        if key in self.functions:
            key = None
        entry = self.entries.setdefault(number, {'text': {}, 'key': {}})
        for field, value in (('text', text), ('key', key)):
            if value:
                entry[field].setdefault(value, []).append(where)

    def chosen(self, number, field):
        """The form given most often (the first of equals), or None."""
        forms = self.entries[number][field]
        if not forms:
            return None
        return max(forms, key=lambda value: len(forms[value]))

    def conflicts(self):
        for number in sorted(self.entries):
            for field in ('text', 'key'):
                forms = self.entries[number][field]
                if len(forms) > 1:
                    yield number, field, forms

    def scan(self, name, text):
        def where(pos):
            return '%s:%d' % (name, text.count('\n', 0, pos) + 1)

        for m in PAIR_BEFORE.finditer(text):
            raw = m.group(1)
            value = int(raw, 0)
            if not is_text_number(value):
                continue
            before = text[max(0, m.start() - 2):m.start()]
            if before[-1:].isalnum() or before[-1:] in '-.x' or before.endswith('0x'):
                continue
            if reads_as_name(m.group(2)):
                continue
            plain_decimal = not raw.lower().startswith('0x') and value >= 4096
            if raw.lower().startswith('0x') and (is_flag(value) or value < 256):
                continue
            if cue_before(text, m.start()) or (plain_decimal and
                                               not names_no_text(text, m.start())):
                self.add(value, m.group(3) or m.group(4), m.group(2), where(m.start()))
        for m in TEXT_THEN_NUMBER.finditer(text):
            value = int(m.group(3), 0)
            hexadecimal = m.group(3).lower().startswith('0x')
            if reads_as_name(m.group(1)) or (hexadecimal and is_flag(value)):
                continue
            # A small number in brackets after a name is as often a gadget or mode number, and
            # a hexadecimal one below the messages a command or flag code, unless the bracket
            # says "text".
            plain = value >= 4096 and not (hexadecimal and value < 0x100000)
            closed = m.group(5) == ')'
            if m.group(2) or plain or (closed and cue_before(text, m.start())):
                self.add(value, m.group(4), m.group(1), where(m.start()))
        for m in WHOSE_TEXT.finditer(text):
            self.add(int(m.group(1), 0), None, m.group(2), where(m.start()))
        for m in TEXTS_THEN_NUMBERS.finditer(text):
            names = re.findall(QUOTED, m.group(1))
            numbers = [int(n, 0) for n in re.split(r',\s*', m.group(4))]
            if len(names) == len(numbers) and all(n >= 4096 for n in numbers):
                for label, number in zip(names, numbers):
                    self.add(number, None, label, where(m.start()))
        for m in TEXT_THEN_GADGET_TEXT.finditer(text):
            self.add(int(m.group(2), 0), None, m.group(1), where(m.start()))
        for m in TEXT_THEN_KEY_NUMBER.finditer(text):
            self.add(int(m.group(3), 0), m.group(2), m.group(1), where(m.start()))
        for m in KEY_NUMBER.finditer(text):
            value = int(m.group(2), 0)
            # A key in brackets with a number is a text key where the number is a message or a
            # question, where a text comes with it, or after a word that names texts ("title
            # `scenes_load_head` (16409)"); elsewhere the form names flags and codes.
            if (m.group(3) is not None or (value >= 0x100000 and not is_flag(value)) or
                    (value >= 4096 and cue_before(text, m.start()))):
                self.add(value, m.group(1), m.group(3), where(m.start()))
        for m in NUMBER_KEY_WORD.finditer(text):
            self.add(int(m.group(1), 0), m.group(2), None, where(m.start()))
        # Table rows: small numbers in the first column are gadget or row numbers.
        for form in (ROW_NUMBER_KEY_TEXT, ROW_NUMBER_COMMA_KEY):
            for m in form.finditer(text):
                if int(m.group(1), 0) >= 4096:
                    self.add(int(m.group(1), 0), m.group(2), m.group(3), where(m.start()))
        for m in ROW_TEXT_NUMBER_COMMA_KEY.finditer(text):
            if int(m.group(2), 0) >= 4096:
                self.add(int(m.group(2), 0), m.group(3), m.group(1), where(m.start()))
        for m in ROW_NUMBER_COMMA_KEY_ONLY.finditer(text):
            if int(m.group(1), 0) >= 4096:
                self.add(int(m.group(1), 0), m.group(2), None, where(m.start()))


def harvest(folder):
    h = Harvest()
    documents = []
    for path in sorted(glob.glob(os.path.join(folder, '*.md'))):
        with open(path, encoding='utf-8') as f:
            documents.append((os.path.basename(path), f.read()))
    # Names the documents define as operations ("- `message_show`(text id): ...") are not keys.
    for _, text in documents:
        h.functions.update(re.findall(r'^\s*- `([a-z_][a-z0-9_]*)`\s*\(', text, re.MULTILINE))
    for name, text in documents:
        h.scan(name, text)
    return h


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(__file__), 'design_texts.tsv')
    h = harvest(argv[1])
    if not h.entries:
        sys.stderr.write('text_harvest: no design documents in %s\n' % argv[1])
        return 1
    for number, field, forms in h.conflicts():
        chosen = h.chosen(number, field)
        others = '; '.join('"%s" at %s' % (value, ', '.join(places))
                           for value, places in forms.items() if value != chosen)
        sys.stderr.write('text_harvest: %d: %s "%s" kept over %s\n' % (number, field, chosen, others))
    with open(out, 'w', encoding='utf-8') as f:
        f.write('# number\tkey\ttext (made by tools/text_harvest.py; do not edit)\n')
        for number in sorted(h.entries):
            key = h.chosen(number, 'key') or ''
            text = h.chosen(number, 'text') or ''
            f.write('%d\t%s\t%s\n' % (number, key, text))
    print('text_harvest: %d numbers, %d with a text, %d with a key' %
          (len(h.entries), sum(1 for e in h.entries.values() if e['text']),
           sum(1 for e in h.entries.values() if e['key'])))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
