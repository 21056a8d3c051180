// Encoding internal text into the main charmap's encoding, decoding external text back, the
// one-character UTF-8 conversion of the language files and the text dump.
#include <cstdio>
#include <cstring>

#include "foundation/charmap.h"
#include "foundation/text_chars.h"
#include "foundation/text_string.h"

namespace {
// A bounded writer that keeps one byte for the terminator and only takes whole units.
struct Output {
  char* text;
  uint32_t capacity;
  // Leaves out the terminator and stays below capacity, provided capacity is at least 1; both
  // converters turn a capacity of 0 away before they make an Output.
  uint32_t length;

  bool put(const void* bytes, uint32_t count) {
    // The sum is taken in 64 bits so that it cannot wrap. With capacity 4 and length 0, three
    // bytes fit and four are refused; a refusal writes nothing.
    if (uint64_t(length) + count + 1 > capacity) return false;
    std::memcpy(text + length, bytes, count);
    length += count;
    return true;
  }
  bool put_char(uint8_t c) { return put(&c, 1); }
  void terminate() { text[length] = 0; }
};

uint32_t utf8_length(uint8_t lead) {
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  return 0;
}

// Length of a well-formed UTF-8 sequence at t, else 0.
uint32_t well_formed(const uint8_t* t) {
  uint32_t n = utf8_length(t[0]);
  // A terminator lies outside 0x80-0xBF, so a sequence cut short by the end of the text stops here
  // and nothing behind the terminator is read.
  for (uint32_t i = 1; i < n; ++i) {
    if (t[i] < 0x80 || t[i] > 0xBF) return 0;
  }
  return n;
}

// A descriptor packs the storage page (5 bits), the byte offset (8 bits) and the length (3 bits):
// 0x0813 is page 1, offset 2, length 3. An absent page or a zero length writes nothing and still
// succeeds, so false only means that the output is full.
bool write_sequence(const Charmap* map, uint16_t descriptor, Output& out) {
  uint32_t page = descriptor >> 11;
  uint32_t offset = (descriptor >> 3) & 0xFF;
  uint32_t length = descriptor & 7;
  const CharmapPage* storage = map->storage[page];
  if (!storage || length == 0) return true;
  return out.put(storage->bytes + offset, length);
}

// Number 130 is entry 2 of page 1. An absent page answers 0, whose length bits make write_sequence
// write nothing.
uint16_t sequence_descriptor(const Charmap* map, uint32_t number) {
  const CharmapPage* page = map->sequences[number >> 7];
  return page ? page->entries[number & 127] : 0;
}

// c must be below 0x80, as a page has 128 entries; the encoder turns higher bytes into '?' first.
// 0xFFFF means that there is no entry.
uint16_t encode_entry(const Charmap* map, uint32_t page, uint8_t c) {
  const CharmapPage* p = map->encode_pages[page];
  return p ? p->entries[c] : 0xFFFF;
}

// One step through the decode tree: bit 7 of the byte picks the half page, the low 7 bits the
// entry. A missing link answers 0, and the bound on node also catches 0x80, the mark of a state
// without a root.
uint16_t decode_entry(const Charmap* map, uint32_t node, uint8_t byte) {
  if (node >= 128 || !map->decode_nodes[node]) return 0;
  uint8_t half = map->decode_nodes[node]->half_page[byte >> 7];
  if (half == 255 || !map->half_pages[half]) return 0;
  return map->half_pages[half]->entries[byte & 0x7F];
}

// The replacement of a byte without an entry: printable ASCII kept (the double quote and the
// backslash escaped), the control escapes b t n f r, '?' for everything else.
bool write_fallback(uint8_t byte, Output& out) {
  if (byte >= 0x20 && byte < 0x7F) {
    if (byte == '"' || byte == '\\') {
      const uint8_t escaped[2] = {'\\', byte};
      return out.put(escaped, 2);
    }
    return out.put_char(byte);
  }
  if (byte < 0x20) {
    uint8_t letter = kControlEscapeLetters[byte];
    if (letter != ' ' && letter != '0') {
      const uint8_t escaped[2] = {'\\', letter};
      return out.put(escaped, 2);
    }
  }
  return out.put_char('?');
}

// Writes no '?', unlike write_fallback: control codes without an escape letter and bytes from 0x80
// up each become one blank.
Status decode_empty(const uint8_t* t, Output& out) {
  for (; *t; ++t) {
    uint8_t c = *t;
    bool ok;
    if (c < 0x20) {
      uint8_t letter = kControlEscapeLetters[c];
      if (letter != ' ') {
        const uint8_t escaped[2] = {'\\', letter};
        ok = out.put(escaped, 2);
      } else {
        ok = out.put_char(' ');
      }
    } else if (c == '"' || c == '\\') {
      const uint8_t escaped[2] = {'\\', c};
      ok = out.put(escaped, 2);
    } else {
      ok = out.put_char(c >= 0x80 ? ' ' : c);
    }
    if (!ok) return STATUS_NONE;
  }
  return STATUS_OK;
}
}  // namespace

Status charmap_encode_with(const Charmap* map, const char* text, char* destination,
                           uint32_t capacity, uint32_t* written_out) {
  if (capacity == 0) return STATUS_NONE;
  // Set ahead for the failing paths, which leave it at capacity; success replaces it with the real
  // length.
  if (written_out) *written_out = capacity;
  if (!text) text = "";
  if (map->initial_state == kCharmapEmpty) {
    Status status = text_to_ascii(text, destination, capacity);
    if (status == STATUS_OK && written_out) *written_out = uint32_t(std::strlen(destination));
    return status;
  }
  Output out{destination, capacity, 0};
  const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
  const bool utf8 = charmap_display_utf8();
  uint32_t state = map->initial_state >> 12;
  uint32_t page = 0;
  while (*t) {
    uint8_t c = *t;
    if (c >= 0x80) {
      uint32_t length = well_formed(t);
      if (length && utf8) {
        if (!out.put(t, length)) {
          out.terminate();
          return STATUS_NONE;
        }
        t += length;
        page = 0;
        continue;
      }
      // A whole well-formed character becomes a single '?', while a malformed byte becomes one by
      // itself and the scan resumes at the very next byte.
      t += length ? length : 1;
      c = '?';
    } else {
      ++t;
    }
    uint16_t entry = encode_entry(map, page, c);
    // A character that the selected page lacks is looked up again on page 0, as if it stood alone;
    // the prefix that chose the page has written nothing.
    if (entry == 0xFFFF && page != 0) entry = encode_entry(map, 0, c);
    page = 0;
    if (entry == 0xFFFF) continue;
    // 0xFF80-0xFFFE write nothing and select the page for the next character: 0xFF83 selects page
    // 3. With 0xFFFF already handled, the number stays at 126 or below, within encode_pages.
    if (entry >= 0xFF80) {
      page = entry & 0x7F;
      continue;
    }
    // Below 0x8000, bits 12-14 hold the shift state and the low byte is the output: 0x20E9 is byte
    // 0xE9 in state 2. State 0 asks for no shift, and neither do entries from 0x8000 up, which are
    // sequence numbers.
    uint32_t entry_state = entry < 0x8000 ? (entry >> 12) & 7 : 0;
    if (entry_state != 0 && entry_state != state) {
      uint16_t shift = map->shift_table[state * 8 + entry_state];
      // Without a direct shift the one from state 0 is used: going from state 1 to 2 tries entry
      // 10, then entry 2. With neither, the character is skipped and the state stays.
      if (shift == 0xFFFF) shift = map->shift_table[entry_state];
      if (shift == 0xFFFF) continue;
      if (!write_sequence(map, shift, out)) {
        out.terminate();
        return STATUS_NONE;
      }
      state = entry_state;
    }
    bool ok = entry < 0x8000 ? out.put_char(uint8_t(entry & 0xFF))
                             : write_sequence(map, sequence_descriptor(map, entry - 0x8000u), out);
    if (!ok) {
      out.terminate();
      return STATUS_NONE;
    }
  }
  out.terminate();
  if (written_out) *written_out = out.length;
  return STATUS_OK;
}

// Walks the decode tree from the root of the current state, byte by byte, until an entry gives a
// result, then starts again at a root. start marks the first byte of the sequence being read, so
// that a failed walk can go back to it.
Status charmap_decode_with(const Charmap* map, const char* external, char* destination,
                           uint32_t capacity, uint32_t* written_out, bool fallback) {
  if (capacity == 0) return STATUS_NONE;
  Output out{destination, capacity, 0};
  if (!external) {
    out.terminate();
    if (written_out) *written_out = 0;
    return STATUS_OK;
  }
  const uint8_t* t = reinterpret_cast<const uint8_t*>(external);
  if (map->initial_state == kCharmapEmpty) {
    Status status = decode_empty(t, out);
    out.terminate();
    if (written_out) *written_out = out.length;
    return status;
  }
  const bool utf8 = charmap_display_utf8();
  uint32_t state = map->initial_state >> 12;
  uint32_t node = map->state_roots[state];
  uint32_t start = 0;          // where the external sequence being read began
  bool last_plain_letter = false;
  uint32_t i = 0;
  while (t[i]) {
    uint8_t byte = t[i];
    bool at_root = i == start;
    uint16_t entry = decode_entry(map, node, byte);
    // Only a first byte may turn to state 0's tree; later bytes follow the node already chosen.
    // The state itself does not change.
    if (entry == 0 && state != 0 && at_root) entry = decode_entry(map, map->state_roots[0], byte);
    // 0x8000-0xFFF7 lead to a further node: 0x8005 continues in node 5.
    if (entry >= 0x8000 && entry < 0xFFF8) {
      node = entry - 0x8000u;
      ++i;
      continue;
    }
    bool ok = true;
    // The low three bits are the new state. last_plain_letter is kept, so a mark after the shift
    // can still join the letter before it.
    if (entry >= 0xFFF8) {
      state = entry & 7;
      ++i;
    } else if (entry != 0 && entry < 0x80) {
      ok = out.put_char(uint8_t(entry));
      last_plain_letter = (char_class(uint8_t(entry)) & kCharLetter) != 0;
      ++i;
    } else if (entry != 0) {
      // The high byte is the escape letter, the low 7 bits the base: 0x2741 gives backslash, ' and
      // A, while 0x6E00, with base 0, gives backslash and n.
      uint8_t letter = uint8_t(entry >> 8);
      uint8_t base = uint8_t(entry & 0x7F);
      // Base 0x40 is a mark that follows its letter in the external text. The letter is taken back
      // and written behind the escape: e followed by 0x2740 turns into backslash, ' and e. Without
      // a plain letter before it the mark is dropped.
      if (base == 0x40) {
        if (last_plain_letter) {
          uint8_t previous = uint8_t(out.text[out.length - 1]);
          out.length -= 1;
          const uint8_t escape[3] = {'\\', letter, previous};
          ok = out.put(escape, 3);
          // A refused put has written nothing, so restoring the length brings the letter back into
          // the cut text.
          if (!ok) out.length += 1;
        }
      } else if (base == 0) {
        const uint8_t escape[2] = {'\\', letter};
        ok = out.put(escape, 2);
      } else {
        const uint8_t escape[3] = {'\\', letter, base};
        ok = out.put(escape, 3);
      }
      last_plain_letter = false;
      ++i;
    } else {
      // No entry: a UTF-8 sequence on a UTF-8 display is copied whole; otherwise the first byte
      // of the external sequence takes the fallback (or is dropped) and decoding goes on after it.
      uint32_t length = utf8 ? well_formed(t + start) : 0;
      if (length) {
        ok = out.put(t + start, length);
        i = start + length;
      } else {
        if (fallback) ok = write_fallback(t[start], out);
        // Resumes right after start, not after i, because later bytes of a failed sequence may
        // begin one of their own. start still moves forward, so the loop ends.
        i = start + 1;
      }
      last_plain_letter = false;
    }
    if (!ok) {
      out.terminate();
      return STATUS_NONE;
    }
    node = map->state_roots[state];
    start = i;
  }
  out.terminate();
  if (written_out) *written_out = out.length;
  return STATUS_OK;
}

Status charmap_encode(const char* text, char* destination, uint32_t capacity,
                      uint32_t* written_out) {
  return charmap_encode_with(charmap_main(), text, destination, capacity, written_out);
}

Status text_encode_into(const char* text, char* destination, uint32_t capacity,
                        uint32_t* written_out) {
  if (capacity == 0) return STATUS_NONE;
  if (!text) {
    destination[0] = 0;
    if (written_out) *written_out = 0;
    return STATUS_OK;
  }
  return charmap_encode(text, destination, capacity, written_out);
}

Status text_encode(const char* text, char* destination, uint32_t capacity) {
  return text_encode_into(text, destination, capacity, nullptr);
}

void text_display_encode(const char* text, char* destination, uint32_t capacity) {
  // A text that does not fit keeps the whole characters that do, already encoded: the escapes
  // of the internal form are never shown as they are stored.
  charmap_encode(text, destination, capacity, nullptr);
}

Status text_decode(const char* external, char* destination, uint32_t capacity,
                   uint32_t* written_out) {
  return charmap_decode_with(charmap_main(), external, destination, capacity, written_out, true);
}

// With a loaded charmap, bytes without an entry are dropped here, where text_decode writes a
// replacement.
Status charmap_decode(const char* external, char* destination, uint32_t capacity) {
  return charmap_decode_with(charmap_main(), external, destination, capacity, nullptr, false);
}

// Rewrites the UTF-8 character at position in place and returns the position after it; a character
// without a mapping is stepped over unchanged. position must be at a lead byte. The result can
// take three bytes even for a two-byte character, so the byte at position + 2 must be writable and
// free to overwrite.
uint32_t text_utf8_char_convert(char* buffer, uint32_t position) {
  auto* t = reinterpret_cast<uint8_t*>(buffer);
  uint8_t lead = t[position];
  uint32_t length = lead >= 0xC0 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : 4;
  const Charmap* map = charmap_utf8_in_effect();
  if (map->initial_state == kCharmapEmpty) return position + length;
  uint32_t node = map->state_roots[0];
  uint16_t entry = 0;
  for (uint32_t i = 0; i < length; ++i) {
    entry = decode_entry(map, node, t[position + i]);
    if (i + 1 < length) {
      // Each byte but the last must lead to a further node; shift entries end the attempt, since
      // only state 0's tree is followed.
      if (entry < 0x8000 || entry >= 0xFFF8) return position + length;
      node = entry - 0x8000u;
    }
  }
  if (entry == 0 || entry >= 0x8000) return position + length;
  if (entry < 0x80) {
    t[position] = uint8_t(entry);
    return position + 1;
  }
  uint8_t letter = uint8_t(entry >> 8);
  uint8_t base = uint8_t(entry & 0x7F);
  if (base == 0) {
    t[position] = '\\';
    t[position + 1] = letter;
    return position + 2;
  }
  // With e at position 4 and its mark at 5, bytes 4 to 6 become backslash, the mark's letter and
  // e, and 7 is returned.
  if (base == 0x40 && position >= 1 && (char_class(t[position - 1]) & kCharLetter)) {
    uint8_t previous = t[position - 1];
    t[position - 1] = '\\';
    t[position] = letter;
    t[position + 1] = previous;
    return position + 2;
  }
  t[position] = '\\';
  t[position + 1] = letter;
  t[position + 2] = base;
  return position + 3;
}

void text_dump(uint32_t flags, MemHandle block, uint32_t offset, const HandleTable* table) {
  const char* data = static_cast<const char*>(mem4_block(table, block));
  if (!data) {
    std::printf("      <NULL>\n");
    return;
  }
  const char* text = data + offset;
  // Bit 0 of flags prints the text as stored. Otherwise it is encoded into the scratch buffer,
  // which overwrites what that held and limits the length printed.
  if (!(flags & 1)) {
    auto* converted = static_cast<char*>(scratch_buffer());
    charmap_encode(text, converted, kScratchBufferSize, nullptr);
    text = converted;
  }
  while (*text) {
    // Each line is printed in pieces of at most 64 bytes: 150 bytes come out as 64, 64 and 22. An
    // empty line prints nothing.
    size_t line = std::strcspn(text, "\n");
    while (line > 0) {
      size_t piece = line < 64 ? line : 64;
      std::printf("      %.*s\n", int(piece), text);
      text += piece;
      line -= piece;
    }
    if (*text == '\n') ++text;
  }
}
