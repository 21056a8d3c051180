// Internal texts to plain UTF-8 platform names and back (see platform_name.h).
#include "foundation/platform_name.h"

#include <cstring>

#include "foundation/charmap.h"
#include "foundation/path_buffer.h"
#include "foundation/text_string.h"

namespace {
// The platform bytes of one character of an internal text starting at text (count bytes long).
uint32_t character_bytes(const char* text, uint32_t count, char* out, uint32_t room) {
  // A backslash that makes up the whole character (count 1) starts no escape and is copied like
  // plain text.
  if (text[0] != '\\' || count < 2) {
    // 0 means failure to the caller, so a character goes in whole or not at all.
    if (count > room) return 0;
    std::memcpy(out, text, count);
    return count;
  }
  char piece[4] = {};
  std::memcpy(piece, text, count);
  const Charmap* map = charmap_utf8_in_effect();
  uint32_t written = 0;
  // The room leaves out the terminator's byte, hence room + 1 here. When the charmap gives
  // nothing, control falls through to the plain unescape or the raw copy.
  if (map->initial_state != kCharmapEmpty &&
      charmap_encode_with(map, piece, out, room + 1, &written) == STATUS_OK && written > 0) {
    return written;
  }
  if (count == 2) {
    return text_unescape(piece, out, room + 1, &written) == STATUS_OK ? written : 0;
  }
  if (count > room) return 0;
  std::memcpy(out, text, count);
  return count;
}
}  // namespace

Status text_platform_name(const char* text, char* destination, uint32_t capacity) {
  if (capacity == 0) return STATUS_NONE;
  // Building in a local buffer lets destination be the same memory as text, which is still being
  // read; it also caps the result at 511 bytes, however large the capacity.
  char result[kMoviePathSize];
  uint32_t limit = capacity < sizeof result ? capacity : uint32_t(sizeof result);
  uint32_t length = 0;
  Status status = STATUS_OK;
  for (uint32_t p = 0; text && text[p];) {
    uint32_t next = text_next_char(text, p);
    uint32_t n = character_bytes(text + p, next - p, result + length, limit - 1 - length);
    if (n == 0) {
      status = STATUS_NONE;
      break;
    }
    length += n;
    p = next;
  }
  result[length] = 0;
  std::memcpy(destination, result, length + 1);
  return status;
}

Status text_from_platform_name(const char* name, char* destination, uint32_t capacity) {
  if (capacity == 0) return STATUS_NONE;
  uint32_t need = 0;
  for (const char* c = name; c && *c; ++c) need += *c == '\\' ? 2 : 1;
  // Equality fails too, because the terminator needs a byte: a\b needs 4, so the capacity must be
  // at least 5.
  if (need >= capacity) {
    destination[0] = 0;
    return STATUS_NONE;
  }
  uint32_t length = 0;
  for (const char* c = name; c && *c; ++c) {
    // Doubling puts writes ahead of reads, so name and destination must not share memory.
    if (*c == '\\') destination[length++] = '\\';
    destination[length++] = *c;
  }
  destination[length] = 0;
  return STATUS_OK;
}
