// The level settings of the native scene file's "XL" and "LV" chunks. Setting byte k of the file
// is settings[k - 1] of the level. A writer always sets exactly one of bit 4 of payload byte 42
// and bit 7 of head byte 7 (bit 4 of setting byte 7, stored inverted in the payload); a chunk with
// neither comes from an older writer, whose flag bits and bytes 32-35 are not applied.
#include "foundation/byte_order.h"
#include "scene/scene_record.h"
#include "scene/tks_handler.h"

namespace {

bool bit(uint32_t word, int n) { return (word >> n) & 1; }
uint8_t bit_at(bool value, int n) { return value ? uint8_t(1u << n) : 0; }

void flag_put(uint32_t* flags, int n, bool value) {
  *flags = value ? *flags | (1u << n) : *flags & ~(1u << n);
}

}  // namespace

void tks_level_encode(const ColumnEntry* level, uint8_t* p, uint8_t* head_b7) {
  const uint8_t* s = level->settings;
  const uint32_t f = level->flags;
  for (int i = 0; i < 4; ++i) be32_write(p + 4 * i, level->groups[i]);
  for (int i = 0; i < 4; ++i) be32_write(p + 16 + 4 * i, uint32_t(level->pegbar[i]));
  p[32] = s[8];
  p[33] = s[9];
  p[34] = uint8_t((s[10] & 0x8F) | bit_at(!bit(f, 8), 4) | bit_at(!bit(f, 9), 5) |
                  bit_at(!bit(f, 15), 6));
  p[35] = s[11];
  for (int i = 0; i < 5; ++i) p[36 + i] = s[i];
  p[41] = s[5];
  p[42] = uint8_t(((s[6] & 0x1F) ^ 0x10) | (((f >> 12) & 7) << 5));
  p[43] = s[7];
  *head_b7 = uint8_t(bit_at(bit(f, 11), 2) | bit_at(bit(f, 4), 3) | bit_at(bit(f, 5), 4) |
                     bit_at(bit(f, 6), 5) | bit_at(bit(f, 10), 6) | bit_at(bit(s[6], 4), 7));
}

void tks_level_decode(ColumnEntry* level, const uint8_t* p, uint8_t head_b7) {
  uint8_t* s = level->settings;
  for (int i = 0; i < 4; ++i) level->groups[i] = be32_read(p + 4 * i);
  for (int i = 0; i < 4; ++i) level->pegbar[i] = int64_t(int32_t(be32_read(p + 16 + 4 * i)));
  for (int i = 0; i < 5; ++i) s[i] = p[36 + i];
  s[5] = p[41];
  s[7] = p[43];
  uint32_t* f = &level->flags;
  *f = (*f & ~(7u << 12)) | (uint32_t(p[42] >> 5) << 12);
  const bool current = (p[42] & 0x10) || (head_b7 & 0x80);
  if (!current) {
    s[6] = p[42] & 0x1F;
    return;
  }
  s[6] = uint8_t((p[42] & 0x0F) | ((head_b7 & 0x80) ? 0x10 : 0));
  s[8] = p[32];
  s[9] = p[33];
  s[10] = p[34] & 0x8F;
  s[11] = p[35];
  flag_put(f, 8, !bit(p[34], 4));
  flag_put(f, 9, !bit(p[34], 5));
  flag_put(f, 15, !bit(p[34], 6));
  flag_put(f, 11, bit(head_b7, 2));
  flag_put(f, 4, bit(head_b7, 3));
  flag_put(f, 5, bit(head_b7, 4));
  flag_put(f, 6, bit(head_b7, 5));
  flag_put(f, 10, bit(head_b7, 6));
}

void tks_level_decode_old(ColumnEntry* level, const uint8_t* p) {
  uint8_t* s = level->settings;
  level->groups[0] = be32_read(p);
  s[0] = p[4];
  s[1] = p[5];
  s[5] = p[6];
  s[7] = p[7] & 0x1F;
  if (p[7] & 0x20) s[6] = (p[7] & 0x40) ? 2 : 1;
}
