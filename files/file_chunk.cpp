// The file module's settings chunk.
#include "files/file_chunk.h"

#include <cstring>

#include "files/file_module.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"

namespace {

// Packs the module's window placements, options and two paths into a byte chunk and reads them
// back. file_chunk chooses the direction: without a chunk it builds one in the scratch buffer,
// otherwise it applies the given one to the module state. Fixed big-endian fields fill the bytes
// up to this offset; the two zero-ended texts and an optional five-byte tail follow. Byte 4 holds
// the total size minus 6, and the reader uses it to decide which fields are present.
constexpr uint32_t kTemplateAt = 45;

uint16_t sign_magnitude(int32_t v) {
  // Widened before negating, because the lowest 32-bit value has no positive counterpart. -5
  // becomes 0x8005.
  uint32_t m = uint32_t(v < 0 ? -int64_t(v) : v);
  if (m > 0x7FFF) m = 0x7FFF;
  return uint16_t(v < 0 ? (0x8000 | m) : m);
}

int32_t from_sign_magnitude(uint16_t v) {
  int32_t m = v & 0x7FFF;
  return (v & 0x8000) ? -m : m;
}

uint16_t size16(int32_t v) { return uint16_t(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); }

void rect_put(uint8_t* at, const Placement& p) {
  if (p.width == kNotSet) {
    std::memset(at, 0, 8);
    // The unset marker is the high byte of the width, so a stored width must stay below 0xFF00 to
    // be read back.
    at[4] = 0xFF;
    return;
  }
  be16_write(at, sign_magnitude(p.left));
  be16_write(at + 2, sign_magnitude(p.top));
  be16_write(at + 4, size16(p.width));
  be16_write(at + 6, size16(p.height));
}

void rect_take(const uint8_t* at, Placement& p, int32_t sx, int32_t sy) {
  if (at[4] == 0xFF) return;
  // Scales are in eighths: with sx = 12 a left of 100 becomes 150, and -5 becomes -7, since the
  // division truncates toward zero.
  p.left = from_sign_magnitude(be16_read(at)) * sx / 8;
  p.top = from_sign_magnitude(be16_read(at + 2)) * sy / 8;
  p.width = int32_t(uint32_t(be16_read(at + 4)) * uint32_t(sx) / 8);
  p.height = int32_t(uint32_t(be16_read(at + 6)) * uint32_t(sy) / 8);
}

void pair_put(uint8_t* at, int32_t a, int32_t b, bool coordinates) {
  if (a == kNotSet) {
    std::memset(at, 0, 4);
    at[0] = 0xFF;
    return;
  }
  be16_write(at, coordinates ? sign_magnitude(a) : size16(a));
  be16_write(at + 2, coordinates ? sign_magnitude(b) : size16(b));
}

void pair_take(const uint8_t* at, int32_t& a, int32_t& b, int32_t sx, int32_t sy,
               bool coordinates) {
  // Four zero bytes count as unset too, so a stored pair of 0 and 0 leaves the present values
  // alone.
  if (at[0] == 0xFF || be32_read(at) == 0) return;
  if (coordinates) {
    a = from_sign_magnitude(be16_read(at)) * sx / 8;
    b = from_sign_magnitude(be16_read(at + 2)) * sy / 8;
  } else {
    a = int32_t(uint32_t(be16_read(at)) * uint32_t(sx) / 8);
    b = int32_t(uint32_t(be16_read(at + 2)) * uint32_t(sy) / 8);
  }
}

// Copies a zero-ended text of at most limit bytes; without its zero in reach the text ends at the
// last whole character. Answers the bytes used, the zero included when it was there.
uint32_t text_take(const uint8_t* from, uint32_t limit, char* to, uint32_t capacity) {
  uint32_t n = 0;
  while (n < limit && n + 1 < capacity && from[n]) ++n;
  bool ended = n < limit && !from[n];
  uint32_t kept = n;
  if (!ended) {
    uint32_t start = n;
    while (start > 0 && (from[start - 1] & 0xC0) == 0x80) --start;
    if (start > 0 && (from[start - 1] & 0xC0) == 0xC0) {
      uint8_t lead = from[start - 1];
      uint32_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      // A character cut off by the limit is dropped whole. If only the first two bytes of a
      // three-byte character are in reach, 2 < 3 and kept falls back to its start, yet both bytes
      // count as used.
      if (n - (start - 1) < size) kept = start - 1;
    }
  }
  std::memcpy(to, from, kept);
  to[kept] = 0;
  return ended ? n + 1 : n;
}

uint8_t* chunk_build(FileModuleState* s) {
  auto* out = static_cast<uint8_t*>(scratch_buffer());
  uint8_t* d = out;
  rect_put(d + 5, s->selector);
  rect_put(d + 13, s->dialog);
  rect_put(d + 21, s->selector_second);
  pair_put(d + 29, s->view_width, s->view_height, false);
  be16_write(d + 33, s->name_filters);
  pair_put(d + 35, s->extra_width, s->extra_height, false);
  std::memcpy(d + 39, s->view_options, 4);
  if (s->selector_split == kNotSet) {
    d[43] = 0xFF;
    d[44] = 0;
  } else {
    be16_write(d + 43, size16(s->selector_split));
  }
  uint32_t t = uint32_t(std::strlen(s->sequence_pattern));
  uint32_t p = uint32_t(std::strlen(s->settings_path));
  uint8_t* at = d + kTemplateAt;
  bool tail = true;
  // The limits keep the size within its byte: a pattern of 215 bytes alone gives 45 + 216 - 6 =
  // 255. The path is given up before the pattern, and the tail is written only where room remains.
  if (t > 215) {
    *at++ = 0;
    *at++ = 0;
  } else {
    std::memcpy(at, s->sequence_pattern, t + 1);
    at += t + 1;
    if (t + p + 1 <= 215) {
      std::memcpy(at, s->settings_path, p + 1);
      at += p + 1;
      tail = t + p <= 206;
    } else if (t <= 207) {
      *at++ = 0;
    } else {
      tail = false;
    }
  }
  if (tail) {
    pair_put(at, s->settings_dx, s->settings_dy, true);
    at[4] = s->answers;
    at += 5;
  }
  // With a pattern of 20 bytes and a path of 30, the chunk takes 45 + 21 + 31 + 5 = 102 bytes and
  // 96 is stored.
  out[4] = uint8_t((at - out) - 6);
  return out;
}

void chunk_take(FileModuleState* s, const uint8_t* c, int32_t sx, int32_t sy) {
  uint32_t length = c[4];
  // A length of 15 means 21 bytes, just enough for the first two rectangles.
  if (length <= 14) return;
  rect_take(c + 5, s->selector, sx, sy);
  rect_take(c + 13, s->dialog, sx, sy);
  if (length > 22) rect_take(c + 21, s->selector_second, sx, sy);
  // From 39 on, the chunk reaches offset 45, which also keeps the unsigned subtraction for left
  // from wrapping.
  if (length <= 38) return;
  pair_take(c + 29, s->view_width, s->view_height, sx, sy, false);
  s->name_filters = uint8_t(be16_read(c + 33));
  pair_take(c + 35, s->extra_width, s->extra_height, sx, sy, false);
  std::memcpy(s->view_options, c + 39, 4);
  if (c[43] != 0xFF && be16_read(c + 43) != 0)
    s->selector_split = int32_t(uint32_t(be16_read(c + 43)) * uint32_t(sx) / 8);
  uint32_t left = length + 6 - kTemplateAt;  // bytes from the template on
  const uint8_t* at = c + kTemplateAt;
  uint32_t used = text_take(at, left, s->sequence_pattern, kPathSize);
  at += used;
  left -= used;
  if (left == 0) return;
  used = text_take(at, left, s->settings_path, kPathSize);
  at += used;
  left -= used;
  // Fewer than four bytes cannot hold the pair, so the offsets and answers keep their values.
  if (left <= 3) return;
  pair_take(at, s->settings_dx, s->settings_dy, sx, sy, true);
  if (left > 4) s->answers = at[4];
}

}  // namespace

// Scales matter only when reading. A built chunk must be used before the scratch buffer is needed
// again, for instance by file_selector_match_extension.
uint8_t* file_chunk(uint8_t* chunk, int32_t sx, int32_t sy) {
  FileModuleState* s = file_state();
  if (!s) return nullptr;
  if (!chunk) return chunk_build(s);
  chunk_take(s, chunk, sx, sy);
  return chunk;
}
