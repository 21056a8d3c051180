// String operations over the internal text form.
#include "foundation/text_string.h"

#include <cstring>

#include "foundation/text_chars.h"

namespace {
using Byte = uint8_t;

// Walks, measures, copies and converts text in which one character may be a plain byte, a
// backslash escape of two or three bytes, or a UTF-8 sequence. text_next_char defines the forward
// step that counting and unescaping build on, and text_prev_char is its backward counterpart.
// text_fit_prefix applies similar rules within a byte limit and serves the bounded copies. The
// bounded conversions at the end stop before a character that does not fit and still terminate the
// output.
inline const Byte* bytes(const char* text) { return reinterpret_cast<const Byte*>(text); }
inline bool is_continuation(Byte b) { return b >= 0x80 && b <= 0xBF; }
// Such a letter is followed by the character it modifies, which makes the escape three bytes long
// instead of two.
inline bool takes_base(Byte letter) { return (char_class(letter) & kCharTakesBase) != 0; }

// Length of the UTF-8 sequence a lead byte starts; 0 when the byte is no lead byte.
inline uint32_t lead_length(Byte b) {
  if (b >= 0xC0 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF7) return 4;
  return 0;
}

// True when the n - 1 bytes after the lead are continuation bytes (stops at the terminator).
inline bool sequence_complete(const Byte* t, uint32_t n) {
  for (uint32_t i = 1; i < n; ++i) {
    if (!is_continuation(t[i])) return false;
  }
  return true;
}

// Length of the run of backslashes that ends at index end (inclusive), going back to index 0.
uint32_t backslash_run(const Byte* t, uint32_t end) {
  uint32_t run = 0;
  for (uint32_t i = end + 1; i > 0 && t[i - 1] == '\\'; --i) ++run;
  return run;
}
}  // namespace

uint32_t text_length(const char* text) { return text ? uint32_t(std::strlen(text)) : 0; }

uint32_t text_length_u32(const char* text) { return uint32_t(std::strlen(text)); }

// Returns the position after the terminator, so repeated calls build a list of zero-separated
// strings: "ab" advances by 3. A null source adds an empty string.
char* text_append(const char* source, char* destination) {
  if (!source) {
    *destination = 0;
    return destination + 1;
  }
  size_t n = std::strlen(source) + 1;
  std::memcpy(destination, source, n);
  return destination + n;
}

// Copies exactly count bytes and does not look for a terminator, so the source must have that
// many.
void text_copy(const char* source, char* destination, uint32_t count) {
  if (!source) {
    if (count) *destination = 0;
    return;
  }
  mem_copy_bytes(source, destination, count);
}

void mem_copy_bytes(const void* source, void* destination, uint32_t count) {
  const Byte* s = static_cast<const Byte*>(source);
  Byte* d = static_cast<Byte*>(destination);
  // memmove would preserve the source in the remaining case. The loop below instead repeats the
  // leading bytes: copying 3 bytes of "abc" to one place further on gives "aaaa".
  if (d <= s || d >= s + count) {
    std::memmove(d, s, count);
    return;
  }
  // A destination inside the source after its start: copy upwards byte by byte.
  for (uint32_t i = 0; i < count; ++i) d[i] = s[i];
}

// A negative shift closes a gap by pulling count bytes down to place; a positive one opens a gap
// by pushing them up. The 64-bit negation also holds for the lowest int32_t.
void text_move(char* place, int32_t shift, uint32_t count) {
  if (shift < 0) {
    std::memmove(place, place + (-int64_t(shift)), count);
  } else if (shift > 0) {
    std::memmove(place + shift, place, count);
  }
}

// Returns how many bytes of whole characters fit with a terminator. With capacity 3, "a" and a
// two-byte character give 1, because the second would need 3 of the 2 bytes left.
uint32_t text_fit_prefix(const char* text, uint32_t capacity) {
  const Byte* t = bytes(text);
  uint32_t free = capacity;
  uint32_t p = 0;
  // Every byte read lies below the capacity, so an unterminated buffer is never overrun.
  while (free > 1) {
    Byte c = t[p];
    if (c == 0) break;
    if (c == '\\') {
      Byte letter = t[p + 1];
      if (letter == 0) break;
      uint32_t n = takes_base(letter) ? 3 : 2;
      // This test must come before the read of the third byte, which could lie beyond the
      // capacity.
      if (free < n + 1) break;
      if (n == 3 && t[p + 2] == 0) break;
      p += n;
      free -= n;
    } else if (uint32_t n = lead_length(c)) {
      // An incomplete sequence ends the prefix here, whereas text_next_char steps over its lead
      // byte alone.
      if (free < n + 1 || !sequence_complete(t + p, n)) break;
      p += n;
      free -= n;
    } else {
      p += 1;
      free -= 1;
    }
  }
  return p;
}

uint32_t text_fit_length(const char* text, uint32_t capacity) {
  if (!text || capacity == 0) return 0;
  return text_fit_prefix(text, capacity);
}

// Returns the position of the terminator, not the one after it as text_append does, so a following
// copy continues the same string.
char* text_copy_chars(const char* source, char* destination, uint32_t capacity) {
  if (capacity == 0) return destination;
  if (!source) {
    *destination = 0;
    return destination;
  }
  uint32_t n = text_fit_prefix(source, capacity);
  std::memmove(destination, source, n);
  destination[n] = 0;
  return destination + n;
}

// Resolves two-byte escapes to single bytes and copies longer escapes and UTF-8 sequences whole.
// When space runs out, the result is STATUS_NONE with a terminated prefix, and written_out holds
// that prefix's length.
Status text_unescape(const char* source, char* destination, uint32_t capacity,
                     uint32_t* written_out) {
  if (written_out) *written_out = 0;
  if (capacity == 0) return STATUS_NONE;
  uint32_t w = 0;
  uint32_t p = 0;
  Status status = STATUS_OK;
  while (source && source[p]) {
    uint32_t next = text_next_char(source, p);
    bool plain_escape = source[p] == '\\' && next == p + 2;
    uint32_t need = plain_escape ? 1 : next - p;
    if (w + need + 1 > capacity) {
      status = STATUS_NONE;
      break;
    }
    if (plain_escape) {
      destination[w] = char(escape_result(Byte(source[p + 1])));
    } else {
      std::memcpy(destination + w, source + p, need);
    }
    w += need;
    p = next;
  }
  destination[w] = 0;
  if (written_out) *written_out = w;
  return status;
}

// Stays in place at the terminator and otherwise advances by at least one byte, so loops end. An
// escape cut off by the terminator is shortened rather than stepping past it.
uint32_t text_next_char(const char* text, uint32_t position) {
  const Byte* t = bytes(text) + position;
  Byte c = t[0];
  if (c == 0) return position;
  if (c == '\\') {
    if (t[1] == 0) return position + 1;
    if (!takes_base(t[1])) return position + 2;
    return t[2] == 0 ? position + 2 : position + 3;
  }
  uint32_t n = lead_length(c);
  if (n && sequence_complete(t, n)) return position + n;
  return position + 1;
}

// Needs p of at least 3, because it reads three bytes back at once; text_prev_char handles smaller
// positions.
uint32_t text_prev_char_raw(const char* text, uint32_t p) {
  const Byte* t = bytes(text);
  Byte b1 = t[p - 1], b2 = t[p - 2], b3 = t[p - 3];
  if (b2 < 0x80) {
    if (b2 == '\\') {
      if (b3 != '\\') return p - 2;
      // Backslashes pair up from the left, so an odd run leaves its last one to start an escape
      // with the byte before p. After two backslashes an "n" stands alone; after three it belongs
      // to the third.
      return (backslash_run(t, p - 2) & 1) ? p - 2 : p - 1;
    }
    if (b3 == '\\') {
      // An even run ending here means that this backslash is the second half of a pair and does
      // not start a three-byte escape.
      if (p > 3 && t[p - 4] == '\\' && (backslash_run(t, p - 3) & 1) == 0) return p - 1;
      return takes_base(b2) ? p - 3 : p - 1;
    }
    return p - 1;
  }
  if (b1 >= 0x80) {
    if (b2 >= 0xC0 && b2 <= 0xDF) return p - 2;
    if (is_continuation(b2)) {
      if (b3 >= 0xE0 && b3 <= 0xEF) return p - 3;
      if (p > 3 && is_continuation(b3) && t[p - 4] >= 0xF0 && t[p - 4] <= 0xF7) return p - 4;
    }
  }
  return p - 1;
}

uint32_t text_prev_char(const char* text, uint32_t position) {
  if (position <= 1) return 0;
  if (position == 2) {
    const Byte* t = bytes(text);
    if (t[0] == '\\') return 0;
    if (t[0] >= 0xC0 && t[0] <= 0xDF && is_continuation(t[1])) return 0;
    return 1;
  }
  return text_prev_char_raw(text, position);
}

uint32_t text_char_count(const char* text) {
  if (!text) return 0;
  uint32_t count = 0;
  uint32_t p = 0;
  while (text[p] != 0) {
    p = text_next_char(text, p);
    ++count;
  }
  return count;
}

// Works in place without changing the length. In a three-byte escape the base character alone is
// changed, since the letter before it selects the accent.
void text_to_upper(char* text) {
  Byte* t = reinterpret_cast<Byte*>(text);
  for (uint32_t p = 0; t[p] != 0; ++p) {
    if (t[p] != '\\') {
      t[p] = kUpperCaseTable[t[p]];
      continue;
    }
    Byte letter = t[p + 1];
    if (letter == 0) return;
    if (!takes_base(letter)) {
      // The letter is upper-cased too (both cases mean the same escape) and is never taken as
      // the start of a new escape, even when it is itself a backslash.
      t[p + 1] = kUpperCaseTable[letter];
      p += 1;
      continue;
    }
    if (t[p + 2] == 0) return;
    t[p + 2] = kUpperCaseTable[t[p + 2]];
    p += 2;
  }
}

// An escape with a base character is reduced to that base, and a complete UTF-8 sequence becomes a
// single '?'. An escape cut off by the end of the text is dropped and still gives STATUS_OK.
Status text_to_ascii(const char* source, char* destination, uint32_t capacity) {
  if (capacity == 0) return STATUS_NONE;
  if (!source) {
    destination[0] = 0;
    return STATUS_OK;
  }
  const Byte* s = bytes(source);
  uint32_t p = 0, w = 0;
  for (;;) {
    Byte c = s[p];
    if (c == 0) break;
    // Room for one character and the terminator is checked each time, so writing the terminator is
    // possible at every exit.
    if (capacity - w < 2) {
      destination[w] = 0;
      return STATUS_NONE;
    }
    Byte out;
    if (c == '\\') {
      Byte letter = s[p + 1];
      if (letter == 0) break;
      if (takes_base(letter)) {
        if (s[p + 2] == 0) break;
        out = s[p + 2];
        p += 3;
      } else {
        out = escape_result(letter);
        p += 2;
      }
    } else if (c < 0x80) {
      out = c;
      p += 1;
    } else {
      uint32_t n = lead_length(c);
      p += (n && sequence_complete(s + p, n)) ? n : 1;
      out = '?';
    }
    destination[w++] = char(out);
  }
  destination[w] = 0;
  return STATUS_OK;
}

// Works byte by byte, so a two-byte UTF-8 character becomes "\?\?" and needs a capacity of 5.
// Backslashes already in the source pass through unchanged.
Status text_escape_controls(const char* source, char* destination, uint32_t capacity,
                            uint32_t* written_out) {
  if (capacity == 0) return STATUS_NONE;
  if (!source) {
    destination[0] = 0;
    if (written_out) *written_out = 0;
    return STATUS_OK;
  }
  // Set in advance, so after a cut-off the caller reads the capacity here and not the length
  // written.
  if (written_out) *written_out = capacity;
  const Byte* s = bytes(source);
  uint32_t w = 0;
  for (uint32_t p = 0; s[p] != 0; ++p) {
    Byte c = s[p];
    Byte first = c, second = 0;
    if (c < 0x20) {
      Byte letter = kControlEscapeLetters[c];
      if (letter == ' ') {
        first = ' ';
      } else {
        first = '\\';
        second = letter;
      }
    } else if (c >= 0x80) {
      first = '\\';
      second = '?';
    }
    uint32_t need = second ? 3 : 2;
    if (capacity - w < need) {
      destination[w] = 0;
      return STATUS_NONE;
    }
    destination[w++] = char(first);
    if (second) destination[w++] = char(second);
  }
  destination[w] = 0;
  if (written_out) *written_out = w;
  return STATUS_OK;
}
