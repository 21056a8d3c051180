// The DV video decoder. A segment's 30 DCT blocks are read in three passes: each block from
// its own space; blocks not finished then from the space other blocks of their macroblock left
// after their end-of-block code; and, when all five macroblocks came in, from what is left
// anywhere in the segment. Finished blocks are dequantised by shifts, transformed back and
// written into the luma/chroma map.
#include "codecs/dv_video_decoder.h"

#include <algorithm>
#include <cstring>

#include "codecs/dct8x8.h"
#include "codecs/dv_tables.h"

namespace {

constexpr uint8_t kDone = kDvBlockEnd | kDvBlockError;

// `count` (0-16) bits from bit `pos` of the 400-byte segment, most significant first.
inline uint32_t bits_at(const uint8_t* bytes, int32_t pos, int count) {
  if (count == 0) return 0;
  const int first = pos >> 3, last = (pos + count - 1) >> 3;
  uint32_t word = 0;
  for (int i = first; i <= last; ++i) word = word << 8 | bytes[i];
  const int end = (last + 1) * 8;
  return (word >> (end - pos - count)) & ((1u << count) - 1u);
}

// Continues block b's codes with the unread bits of src's space (src may be b itself).
// Answers true when b has finished (end of block or error).
bool feed(const uint8_t* segment, DvBlockState* b, DvBlockState* src) {
  if (b->flags & kDone) return true;
  while (src->bits_left > 0) {
    int need;
    if (b->code_length == 0) {
      // Look as far ahead as the longest code to learn the pending code's length at once.
      const int ahead = std::min<int>(16 - b->pending_count, src->bits_left);
      const uint32_t peek = bits_at(segment, src->bit_pos, ahead);
      const uint32_t joined = uint32_t(b->pending) << ahead | peek;
      const int length = dv_vlc_length(joined, b->pending_count + ahead);
      if (length == 0) {
        need = ahead;  // the block's bits end inside the prefix
      } else {
        b->code_length = uint8_t(length);
        need = std::min<int>(length - b->pending_count, src->bits_left);
      }
    } else {
      need = std::min<int>(b->code_length - b->pending_count, src->bits_left);
    }
    b->pending = int32_t(uint32_t(b->pending) << need | bits_at(segment, src->bit_pos, need));
    b->pending_count = uint8_t(b->pending_count + need);
    src->bit_pos += need;
    src->bits_left -= need;
    if (b->code_length != 0 && b->pending_count == b->code_length) {
      const int done = dv_vlc_place(b, b->code_length, uint32_t(b->pending));
      b->pending = 0;
      b->pending_count = 0;
      b->code_length = 0;
      if (done) return true;
    }
  }
  return false;
}

// The blocks [first, first + count) not yet finished take bits from the unread space of the
// same blocks, in order.
void distribute(const uint8_t* segment, DvBlockState* blocks, int count) {
  for (int i = 0; i < count; ++i) {
    DvBlockState* b = blocks + i;
    for (int d = 0; d < count && !(b->flags & kDone); ++d) feed(segment, b, blocks + d);
  }
}

void block_start(DvBlockState* b, const uint8_t* dif, int macroblock, int j, int qno) {
  const uint8_t* p = dif + kDvBlockStart[j];
  int dc = (p[0] << 1) | (p[1] >> 7);
  if (dc >= 256) dc -= 512;
  std::memset(b->coeffs, 0, sizeof b->coeffs);
  b->coeffs[0] = dc * 4;
  b->flags = (p[1] & 0x40) ? kDvBlock248 : 0;
  const int cls = (p[1] >> 4) & 3;
  for (int a = 0; a < 4; ++a)
    b->shifts[a] = uint8_t(dv_quant_shift(kDvClassOffset[cls] + qno, a) + 1 + (cls == 3));
  b->next = 1;
  b->pending = 0;
  b->pending_count = 0;
  b->code_length = 0;
  b->bit_pos = (macroblock * kDvBlockBytes + kDvBlockStart[j]) * 8 + 12;
  b->bits_left = (kDvBlockStart[j + 1] - kDvBlockStart[j]) * 8 - 12;
}

inline int sample_of(int32_t v) { return std::clamp(v, -128, 127) + 128; }

// Writes a transformed block into the map; a block that would fall outside is skipped.
void block_put(uint32_t* map, int lines, int x, int y, int j, bool is420, const int32_t* v) {
  if (j < 4) {
    if (x < 0 || y < 0 || x + 8 > kDvWidth || y + 8 > lines) return;
    for (int r = 0; r < 8; ++r) {
      uint32_t* row = map + int64_t(y + r) * kDvWidth + x;
      for (int i = 0; i < 8; ++i)
        row[i] = (row[i] & 0xFFFF00FFu) | uint32_t(sample_of(v[8 * r + i])) << 8;
    }
    return;
  }
  const int shift = j == 4 ? 16 : 24;
  const uint32_t keep = ~(0xFFu << shift);
  auto put = [&](int line, int px, int32_t value) {
    uint32_t& w = map[int64_t(line) * kDvWidth + px];
    w = (w & keep) | uint32_t(sample_of(value)) << shift;
  };
  if (is420) {
    if (x < 0 || y < 0 || x + 16 > kDvWidth || y + 16 > lines) return;
    for (int r = 0; r < 8; ++r) {
      // Each chroma row covers two lines of its own field.
      const int first = r % 2 == 0 ? 2 * r : 2 * r - 1;
      for (int i = 0; i < 8; ++i) {
        put(y + first, x + 2 * i, v[8 * r + i]);
        put(y + first + 2, x + 2 * i, v[8 * r + i]);
      }
    }
  } else if (x < 704) {
    if (x < 0 || y < 0 || x + 32 > kDvWidth || y + 8 > lines) return;
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < 8; ++i) put(y + r, x + 4 * i, v[8 * r + i]);
  } else {
    if (y < 0 || x + 16 > kDvWidth || y + 16 > lines) return;
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < 8; ++i) put(y + r + (i < 4 ? 0 : 8), x + 4 * (i & 3), v[8 * r + i]);
  }
}

}  // namespace

int dv_vlc_place(DvBlockState* b, int length, uint32_t code) {
  int run = 0, amp = 0;
  bool negative = false;
  if (length == 13 && (code & 0x80)) {
    run = int(code & 0x3F);
  } else if (length == 16) {
    amp = int((code >> 1) & 0xFF);
    negative = code & 1;
  } else {
    if (length < 2 || length > 13) {
      b->flags |= kDvBlockError;
      return 1;
    }
    const DvVlcEntry& e = dv_vlc_entries()[dv_vlc_base(length - 1) + (code >> 1)];
    switch (e.kind) {
      case kDvVlcEnd: b->flags |= kDvBlockEnd; return 1;
      case kDvVlcZeroRun: run = e.run + int(code & 1); break;
      case kDvVlcCoefficient:
        run = e.run;
        amp = e.amp;
        negative = code & 1;
        break;
      default: b->flags |= kDvBlockError; return 1;
    }
  }
  const int position = b->next + run;
  if (position > 63) {
    b->flags |= kDvBlockError;
    return 1;
  }
  const uint8_t* scan = b->flags & kDvBlock248 ? kDvScan248 : kDvScan88;
  const int32_t value = (negative ? -amp : amp) * (int32_t(1) << b->shifts[dv_area(position)]);
  b->coeffs[scan[position]] = value;
  b->next = uint8_t(position + 1);
  return 0;
}

void dv_block_position(int row, int column, int m, bool is420, int block, int* x, int* y) {
  if (is420) {
    static const int kRow[6] = {0, 16, 32, 32, 16, 0};
    *x = (m / 3 + 9 * column) * 16 + (block < 4 && (block & 1) ? 8 : 0);
    *y = 48 * row + kRow[m % 6] + (block == 2 || block == 3 ? 8 : 0);
    return;
  }
  static const int kColumn[5] = {0, 4, 9, 13, 18};
  static const int kRow[12] = {0, 8, 16, 24, 32, 40, 40, 32, 24, 16, 8, 0};
  if (column & 1) m += 3;
  const int mx = (m / 6 + kColumn[column]) * 32;
  if (mx < 704) {
    *x = mx + (block < 4 ? 8 * block : 0);
    *y = 48 * row + kRow[m % 12];
  } else {
    *x = mx + (block < 4 && (block & 1) ? 8 : 0);
    *y = 48 * row + 2 * kRow[m % 12] + (block == 2 || block == 3 ? 8 : 0);
  }
}

void dv_inverse_248(int32_t* c) {
  int32_t t[64];
  for (int k = 0; k < 4; ++k)
    for (int col = 0; col < 8; ++col) {
      t[16 * k + col] = c[8 * k + col] + c[8 * (k + 4) + col];
      t[16 * k + 8 + col] = c[8 * k + col] - c[8 * (k + 4) + col];
    }
  for (int col = 0; col < 8; ++col)
    for (int field = 0; field < 2; ++field) {
      const int64_t x0 = t[field * 8 + col], x1 = t[(2 + field) * 8 + col];
      const int64_t x2 = t[(4 + field) * 8 + col], x3 = t[(6 + field) * 8 + col];
      const int64_t even0 = 4096 * (x0 + x2), even1 = 4096 * (x0 - x2);
      const int64_t odd0 = 5352 * x1 + 2217 * x3, odd1 = 2217 * x1 - 5352 * x3;
      c[field * 8 + col] = int32_t((even0 + odd0 + 255) >> 9);
      c[(2 + field) * 8 + col] = int32_t((even1 + odd1 + 255) >> 9);
      c[(4 + field) * 8 + col] = int32_t((even1 - odd1 + 255) >> 9);
      c[(6 + field) * 8 + col] = int32_t((even0 - odd0 + 255) >> 9);
    }
  dct8x8_inverse_rows(c);
}

void dv_segment_decode(DvState* s) {
  if (s->segment_number < 0) return;
  const int number = s->segment_number;
  s->segment_number = -1;
  if (!s->map.buffer) return;
  const int sequences = dv_sequence_count(s);
  const int sequence = number / 27, index = number % 27;
  const bool is420 = s->flags & kDvFlag420;
  const uint8_t* segment = &s->segment[0][0];

  for (int k = 0; k < 5; ++k) {
    DvBlockState* mb = s->blocks + 6 * k;
    if (!(s->received & (1u << k))) {
      s->received |= 1u << (5 + k);
      for (int j = 0; j < 6; ++j) {
        mb[j].flags = kDvBlockError;
        mb[j].bits_left = 0;
      }
      continue;
    }
    const uint8_t* dif = s->segment[k];
    const int qno = dif[3] & 15;
    for (int j = 0; j < 6; ++j) {
      block_start(mb + j, dif, k, j, qno);
      mb[j].super_row = (sequence + kDvSuperRowOffset[k]) % sequences;
      mb[j].super_column = kDvSuperColumn[k];
      feed(segment, mb + j, mb + j);
    }
  }
  for (int k = 0; k < 5; ++k)
    if (s->received & (1u << k)) distribute(segment, s->blocks + 6 * k, 6);
  if ((s->received & 0x1F) == 0x1F) distribute(segment, s->blocks, 30);

  for (int i = 0; i < 30; ++i) {
    DvBlockState* b = s->blocks + i;
    if (!(b->flags & kDvBlockEnd) || (b->flags & kDvBlockError)) continue;
    if (b->flags & kDvBlock248)
      dv_inverse_248(b->coeffs);
    else
      dct8x8_inverse(b->coeffs);
    int x = 0, y = 0;
    dv_block_position(b->super_row, b->super_column, index, is420, i % 6, &x, &y);
    block_put(s->map.buffer, int(s->lines), x, y, i % 6, is420, b->coeffs);
  }
}

namespace {

// Copies the luma of each line and lets `fill(in, out, shift)` spread the chroma byte at
// `shift` (16 Cr, 24 Cb) of the line's samples over every pixel.
template <typename Fill>
void expand_lines(const uint32_t* map, int lines, uint32_t* out, Fill fill) {
  for (int line = 0; line < lines; ++line) {
    const uint32_t* in = map + int64_t(line) * kDvWidth;
    uint32_t* o = out + int64_t(line) * kDvWidth;
    for (int p = 0; p < kDvWidth; ++p) o[p] = in[p] & 0x0000FF00u;
    fill(in, o, 16);
    fill(in, o, 24);
  }
}

inline int chroma_at(const uint32_t* in, int px, int shift) { return int((in[px] >> shift) & 0xFF); }

}  // namespace

void dv_chroma_expand_420(const uint32_t* map, int lines, uint32_t* out) {
  expand_lines(map, lines, out, [](const uint32_t* in, uint32_t* o, int shift) {
    o[0] |= uint32_t(chroma_at(in, 0, shift)) << shift;
    for (int k = 0; k < 359; ++k) {
      const int a = chroma_at(in, 2 * k, shift), b = chroma_at(in, 2 * k + 2, shift);
      o[2 * k + 1] |= uint32_t((3 * a + b + 2) >> 2) << shift;
      o[2 * k + 2] |= uint32_t((a + 3 * b + 2) >> 2) << shift;
    }
    o[719] |= uint32_t(chroma_at(in, 718, shift)) << shift;
  });
}

void dv_chroma_expand_411(const uint32_t* map, int lines, uint32_t* out) {
  expand_lines(map, lines, out, [](const uint32_t* in, uint32_t* o, int shift) {
    const uint32_t first = uint32_t(chroma_at(in, 0, shift)) << shift;
    o[0] |= first;
    o[1] |= first;
    for (int k = 0; k < 179; ++k) {
      const int a = chroma_at(in, 4 * k, shift), b = chroma_at(in, 4 * k + 4, shift);
      o[4 * k + 2] |= uint32_t((7 * a + b + 4) >> 3) << shift;
      o[4 * k + 3] |= uint32_t((5 * a + 3 * b + 4) >> 3) << shift;
      o[4 * k + 4] |= uint32_t((3 * a + 5 * b + 4) >> 3) << shift;
      o[4 * k + 5] |= uint32_t((a + 7 * b + 4) >> 3) << shift;
    }
    const uint32_t last = uint32_t(chroma_at(in, 716, shift)) << shift;
    o[718] |= last;
    o[719] |= last;
  });
}

uint8_t dv_luma_expand(int y) {
  if (y <= 17) return 0;
  if (y > 235) return 253;
  return uint8_t(((y - 17) * 1192) >> 10);
}

void dv_ycrcb_to_rgb(uint32_t* words, int64_t n) {
  uint8_t luma[256];
  for (int y = 0; y < 256; ++y) luma[y] = dv_luma_expand(y);
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t w = words[i];
    const int y = luma[(w >> 8) & 0xFF];
    const int cr = int((w >> 16) & 0xFF) - 128, cb = int(w >> 24) - 128;
    const int r = std::clamp(y + ((1634 * cr) >> 10), 0, 255);
    const int g = std::clamp(y - ((400 * cb + 833 * cr) >> 10), 0, 255);
    const int b = std::clamp(y + ((2066 * cb) >> 10), 0, 255);
    words[i] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
  }
}
