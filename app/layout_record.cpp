// The main window's layout record (see layout_record.h).
#include "app/layout_record.h"

#include <cstring>

#include "files/settings_file.h"

namespace {
// Keeps the remembered window placements, ids and folders in one program-wide object and converts
// it to and from a compact big-endian byte record. layout_record_apply reads a record into the
// object, other code reads and changes it through layout_values, and layout_record_build turns it
// back into bytes for layout_record_save. Both directions use the same fixed offsets, with the
// folder texts starting at byte 41, so a change to one must be made in the other. Call
// layout_values_reset before the first apply, since fields a record lacks keep their current
// values.
LayoutValues g_layout;

// 16-bit sign and magnitude: bit 15 the sign, bits 14-0 the magnitude.
int32_t signed_read(const uint8_t* p) {
  // For example, the bytes 0x81 0x2C give magnitude 300 with the sign bit set, so -300.
  int32_t magnitude = ((p[0] & 0x7F) << 8) | p[1];
  return (p[0] & 0x80) ? -magnitude : magnitude;
}
int32_t unsigned_read(const uint8_t* p) { return (p[0] << 8) | p[1]; }

void signed_write(uint8_t* p, int32_t value) {
  // Negating in 64 bits keeps the smallest int32_t from overflowing; the clamp below then leaves
  // bit 15 free for the sign.
  uint32_t magnitude = uint32_t(value < 0 ? -int64_t(value) : value);
  if (magnitude > 0x7FFF) magnitude = 0x7FFF;
  p[0] = uint8_t((magnitude >> 8) | (value < 0 ? 0x80 : 0));
  p[1] = uint8_t(magnitude);
}
void unsigned_write(uint8_t* p, int32_t value) {
  uint32_t v = value < 0 ? 0 : value > 0xFFFF ? 0xFFFF : uint32_t(value);
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
uint32_t word_read(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void word_write(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void place_read(const uint8_t* p, WindowPlace* place, int32_t sx, int32_t sy, bool optional) {
  // 0xFF in the high byte of the width marks a placement that is not remembered, and the current
  // values stay. Only widths from 65280 up share that byte.
  if (optional && p[4] == 0xFF) return;
  // Multiplying before dividing keeps the fraction: 100 with sx 12 gives 150.
  place->x = signed_read(p) * sx / 8;
  place->y = signed_read(p + 2) * sy / 8;
  place->width = unsigned_read(p + 4) * sx / 8;
  place->height = unsigned_read(p + 6) * sy / 8;
}

void place_write(uint8_t* p, const WindowPlace& place, bool optional) {
  if (optional && place.width < 0) {
    std::memset(p, 0, 8);
    p[4] = 0xFF;
    return;
  }
  signed_write(p, place.x);
  signed_write(p + 2, place.y);
  unsigned_write(p + 4, place.width);
  unsigned_write(p + 6, place.height);
}

// Copies a zero-terminated text of at most room bytes (with its zero) that must end before
// end; answers its length, or -1 when it does not end in time.
int32_t text_take(char* out, const uint8_t* from, const uint8_t* end) {
  size_t limit = size_t(end - from);
  if (limit > kPathSize) limit = kPathSize;
  const void* zero = std::memchr(from, 0, limit);
  if (!zero) return -1;
  size_t length = size_t(static_cast<const uint8_t*>(zero) - from);
  std::memcpy(out, from, length + 1);
  return int32_t(length);
}
}  // namespace

LayoutValues& layout_values() { return g_layout; }

void layout_values_reset() {
  WindowPlace none{0, 0, -1, -1};
  g_layout.main_window = g_layout.movies = g_layout.scenes = g_layout.playlist = none;
  g_layout.movie_id = 0;
  g_layout.render_tag = 0;
  g_layout.scene_folder[0] = 0;
  g_layout.playlist_folder[0] = 0;
}

void layout_record_apply(const uint8_t* record, int32_t sx, int32_t sy) {
  if (!record) return;
  int32_t L = record[0];
  if (L <= kLayoutBare - 1) return;
  place_read(record + 1, &g_layout.main_window, sx, sy, false);
  place_read(record + 9, &g_layout.movies, sx, sy, true);
  place_read(record + 17, &g_layout.scenes, sx, sy, true);
  g_layout.movie_id = word_read(record + 25);
  g_layout.render_tag = word_read(record + 29);
  place_read(record + 33, &g_layout.playlist, sx, sy, true);
  // A record of exactly 39 has no texts, and both folders stay as they are.
  if (L <= kLayoutBare) return;
  const uint8_t* end = record + L + 2;
  int32_t first = text_take(g_layout.scene_folder, record + 41, end);
  if (first < 0) {
    g_layout.scene_folder[0] = 0;
    return;
  }
  // The second text is looked for only when bytes remain after the first one's zero. With L 45
  // there are 6 text bytes; "abc" and its zero take 4, leaving 2.
  if (L - kLayoutBare > first + 1 && text_take(g_layout.playlist_folder, record + 42 + first, end) >= 0)
    return;
  // Without a usable playlist text, the playlist folder takes over the scene folder.
  std::memcpy(g_layout.playlist_folder, g_layout.scene_folder, size_t(first) + 1);
}

int32_t layout_record_build(uint8_t* out) {
  size_t s = std::strlen(g_layout.scene_folder), p = std::strlen(g_layout.playlist_folder);
  uint8_t* text = out + 41;
  size_t stored = 0;
  if (s > 0) {
    if (s + 1 <= size_t(kLayoutTextRoom)) {
      std::memcpy(text, g_layout.scene_folder, s + 1);
      stored = s + 1;
      // Lengths 100 and 114 with two zeros fill all 216 bytes, making the length byte 39 + 216 =
      // 255, its maximum.
      if (p > 0 && s + p + 2 <= size_t(kLayoutTextRoom)) {
        std::memcpy(text + stored, g_layout.playlist_folder, p + 1);
        stored += p + 1;
      }
    }
  } else if (p > 0 && p + 2 <= size_t(kLayoutTextRoom)) {
    // An empty first text keeps the playlist folder in second position.
    text[0] = 0;
    std::memcpy(text + 1, g_layout.playlist_folder, p + 1);
    stored = p + 2;
  }
  out[0] = uint8_t(kLayoutBare + stored);
  // The main window has no absence mark: a width of -1 is stored as 0, which main_window_open
  // treats as no placement.
  place_write(out + 1, g_layout.main_window, false);
  place_write(out + 9, g_layout.movies, true);
  place_write(out + 17, g_layout.scenes, true);
  word_write(out + 25, g_layout.movie_id);
  word_write(out + 29, g_layout.render_tag);
  place_write(out + 33, g_layout.playlist, true);
  return int32_t(kLayoutBare + stored + 2);
}

void layout_record_save() {
  uint8_t buffer[kLayoutBufferSize] = {};
  // The record starts after the 8 bytes of the file head, which are still zero here.
  layout_record_build(buffer + 8);
  save_settings_file(buffer);
}
