// The DV video encoder. Each DCT block takes its samples from the map, chooses 8-8 or 2-4-8 by
// how much its adjacent rows differ, is transformed and coded with a class and the
// macroblock's QNO. A segment that does not fit its 2,800 bits first reclassifies its costliest
// macroblocks, then lowers QNOs, then codes fewer scan positions. The codes are packed into
// each block's own space; what overflows goes into the free space left within the macroblock,
// then anywhere in the segment, in the order the decoder reads it back.
#include "codecs/dv_video_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/dct8x8.h"
#include "codecs/dv_tables.h"
#include "codecs/dv_video_decoder.h"

namespace {

constexpr int kSegmentBits = 2800;
constexpr int kBufferBytes = 128;

struct Coded {
  int32_t coeffs[64];
  int cls;
  bool is248;
  bool chosen;  // first block of a macroblock that went through reclassification
  int bits;     // 4-bit gap + codes + end of block
  uint8_t buffer[kBufferBytes];
};

struct Writer {
  uint8_t* bytes;
  int pos;
  void put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      const uint32_t bit = (value >> i) & 1u;
      uint8_t& b = bytes[pos >> 3];
      const int shift = 7 - (pos & 7);
      b = uint8_t((b & ~(1u << shift)) | bit << shift);
      ++pos;
    }
  }
};

inline uint32_t bit_of(const uint8_t* bytes, int pos) {
  return (bytes[pos >> 3] >> (7 - (pos & 7))) & 1u;
}

void code_block(Coded* b, int qno, int limit) {
  std::memset(b->buffer, 0, kBufferBytes);
  Writer w{b->buffer, 4};
  const uint8_t* scan = b->is248 ? kDvScan248 : kDvScan88;
  int shifts[4];
  for (int a = 0; a < 4; ++a)
    shifts[a] = dv_quant_shift(kDvClassOffset[b->cls] + qno, a) + 1 + (b->cls == 3);
  int run = 0;
  for (int pos = 1; pos < limit && pos < 64; ++pos) {
    const int32_t c = b->coeffs[scan[pos]];
    int amp = std::abs(c) >> shifts[dv_area(pos)];
    if (amp == 0) {
      ++run;
      continue;
    }
    amp = std::min(amp, 255);
    const uint32_t sign = c < 0;
    DvVlcWrite code = dv_vlc_lookup(run, amp);
    if (code.len) {
      w.put(uint32_t(code.code) << 1 | sign, code.len);
    } else {
      if (run >= 7) {
        w.put(0x7E, 7);
        w.put(uint32_t(run - 1), 6);
      } else if (run >= 3) {
        w.put(0xFAC + uint32_t(run - 3), 12);  // 11111010110x, 11111010111x
      } else if (run >= 1) {
        w.put(0x7CE + uint32_t(run - 1), 11);  // 1111100111x
      }
      code = dv_vlc_lookup(0, amp);
      if (code.len)
        w.put(uint32_t(code.code) << 1 | sign, code.len);
      else
        w.put(0x7Fu << 9 | uint32_t(amp) << 1 | sign, 16);
    }
    run = 0;
  }
  w.put(kDvEndOfBlock, kDvEndOfBlockLength);
  b->bits = w.pos;
}

void samples_of(const DvState* s, int x, int y, int j, bool is420, int32_t* out) {
  const uint32_t* map = s->map.buffer;
  auto at = [&](int line, int px, int shift) {
    return int32_t((map[int64_t(line) * kDvWidth + px] >> shift) & 0xFF) - 128;
  };
  if (j < 4) {
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < 8; ++i) out[8 * r + i] = at(y + r, x + i, 8);
    return;
  }
  const int shift = j == 4 ? 16 : 24;
  for (int r = 0; r < 8; ++r)
    for (int i = 0; i < 8; ++i) {
      if (is420) {
        // Row r covers two lines of its own field, as the decoder lays it out.
        const int first = y + (r % 2 == 0 ? 2 * r : 2 * r - 1);
        const int a = at(first, x + 2 * i, shift), b = at(first + 2, x + 2 * i, shift);
        out[8 * r + i] = (a + b + 128 + 1) / 2 - 64;
      } else if (x < 704) {
        out[8 * r + i] = at(y + r, x + 4 * i, shift);
      } else {
        out[8 * r + i] = at(y + r + (i < 4 ? 0 : 8), x + 4 * (i & 3), shift);
      }
    }
}

int chroma_weighted(int bits) { return bits + (bits >> 1); }

}  // namespace

void dv_rgb_to_ycrcb(uint32_t* words, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const int r = int((words[i] >> 16) & 0xFF), g = int((words[i] >> 8) & 0xFF);
    const int b = int(words[i] & 0xFF);
    const int ys = 263 * r + 512 * g + 100 * b;
    const int y = ys < 0 ? 16 : 16 + std::min(ys >> 10, 219);
    const int cb = 128 + std::clamp((450 * b - 151 * r - 297 * g) >> 10, -112, 111);
    const int cr = 128 + std::clamp((450 * r - 376 * g - 72 * b) >> 10, -112, 111);
    words[i] = uint32_t(cb) << 24 | uint32_t(cr) << 16 | uint32_t(y) << 8 | uint32_t(b);
  }
}

bool dv_block_is_248(const int32_t* v) {
  int a = 0, b = 0;
  for (int c = 0; c < 8; ++c) {
    for (int r = 0; r < 7; ++r) a += std::abs(v[8 * r + c] - v[8 * (r + 1) + c]);
    for (int r = 0; r < 6; ++r) b += std::abs(v[8 * r + c] - v[8 * (r + 2) + c]);
  }
  return a > 2 * b;
}

void dv_forward_248(int32_t* block) {
  dct8x8_forward_rows(block);
  for (int c = 0; c < 8; ++c) {
    int64_t X[4], Y[4];
    for (int f = 0; f < 2; ++f) {
      const int64_t x0 = block[(0 + f) * 8 + c], x1 = block[(2 + f) * 8 + c];
      const int64_t x2 = block[(4 + f) * 8 + c], x3 = block[(6 + f) * 8 + c];
      int64_t* out = f == 0 ? X : Y;
      out[0] = (x0 + x1 + x2 + x3 + 15) >> 5;
      out[2] = (x0 - x1 - x2 + x3 + 15) >> 5;
      out[1] = (5352 * (x0 - x3) + 2217 * (x1 - x2) + 65535) >> 17;
      out[3] = (2217 * (x0 - x3) - 5352 * (x1 - x2) + 65535) >> 17;
    }
    for (int k = 0; k < 4; ++k) {
      block[k * 8 + c] = int32_t((X[k] + Y[k]) >> 1);
      block[(k + 4) * 8 + c] = int32_t((X[k] - Y[k]) >> 1);
    }
  }
}

void dv_segment_encode(DvState* s, int sequence, int index) {
  const int sequences = dv_sequence_count(s);
  const bool is420 = s->flags & kDvFlag420;
  Coded blocks[30];
  int qno[5];
  for (int k = 0; k < 5; ++k) {
    qno[k] = 15;
    const int row = (sequence + kDvSuperRowOffset[k]) % sequences;
    for (int j = 0; j < 6; ++j) {
      Coded* b = blocks + 6 * k + j;
      int x = 0, y = 0;
      dv_block_position(row, kDvSuperColumn[k], index, is420, j, &x, &y);
      samples_of(s, x, y, j, is420, b->coeffs);
      b->is248 = dv_block_is_248(b->coeffs);
      if (b->is248)
        dv_forward_248(b->coeffs);
      else
        dct8x8_forward(b->coeffs);
      int largest = 0;
      for (int i = 1; i < 64; ++i) largest = std::max(largest, std::abs(b->coeffs[i]));
      b->cls = largest >= 509 ? 3 : 0;
      b->chosen = false;
    }
  }
  int limit = 64;
  for (int i = 0; i < 30; ++i) code_block(blocks + i, qno[i / 6], limit);
  auto total = [&] {
    int t = 0;
    for (const Coded& b : blocks) t += b.bits;
    return t;
  };
  while (total() > kSegmentBits) {
    // a. Reclassification of the costliest macroblock not yet chosen.
    int best = -1, best_cost = 0;
    for (int k = 0; k < 5; ++k) {
      if (blocks[6 * k].chosen) continue;
      int t = 0;
      for (int j = 0; j < 6; ++j) t += blocks[6 * k + j].bits;
      t >>= 2;
      if (best < 0 || t > best_cost) best = k, best_cost = t;
    }
    if (best >= 0 && best_cost > 0) {
      blocks[6 * best].chosen = true;
      bool promoted = false;
      for (int j = 0; j < 6; ++j) {
        Coded* b = blocks + 6 * best + j;
        if (b->cls != 0) continue;
        const int v = j < 4 ? b->bits : chroma_weighted(b->bits);
        const int t = best_cost;
        const int cls = v > t + 220 ? 3 : v > (t >> 1) + 160 ? 2 : v > (t >> 2) + 120 ? 1 : 0;
        if (cls == 0) continue;
        b->cls = cls;
        code_block(b, qno[best], limit);
        promoted = true;
      }
      if (promoted) continue;
    }
    // b. A coarser quantisation for the macroblock that costs most.
    best = -1;
    int best_v = 0;
    for (int k = 0; k < 5; ++k) {
      if (qno[k] <= 0) continue;
      const Coded* b = blocks + 6 * k;
      const int sum = b[0].bits + b[1].bits + b[2].bits + b[3].bits + chroma_weighted(b[4].bits) +
                      chroma_weighted(b[5].bits);
      const int v = (qno[k] * sum) >> 2;
      if (v > 0 && (best < 0 || v > best_v)) best = k, best_v = v;
    }
    if (best >= 0) {
      const int q = qno[best];
      qno[best] = std::max(0, best_v <= 2047 ? q - 1 - ((best_v * q) >> 13) : q - 1 - (q >> 2));
      for (int j = 0; j < 6; ++j) code_block(blocks + 6 * best + j, qno[best], limit);
      continue;
    }
    // c. Fewer scan positions for every block.
    limit = std::max(0, limit - 8);
    for (int i = 0; i < 30; ++i) code_block(blocks + i, qno[i / 6], limit);
  }

  // Packing: DC and block header, each stream into its own area, then the overflow.
  uint8_t* segment = &s->segment[0][0];
  int read_at[30], free_at[30], area_end[30];
  for (int k = 0; k < 5; ++k) {
    uint8_t* dif = s->segment[k];
    std::memset(dif + 3, 0, kDvBlockBytes - 3);
    dif[3] = uint8_t(qno[k]);
    for (int j = 0; j < 6; ++j) {
      const int i = 6 * k + j;
      const Coded& b = blocks[i];
      uint8_t* p = dif + kDvBlockStart[j];
      const int d = b.coeffs[0] + 2;
      const int dc = std::clamp(d >= 0 ? d >> 2 : -1 - ((-d) >> 2), -256, 255);
      p[0] = uint8_t((dc >> 1) & 0xFF);
      p[1] = uint8_t((dc & 1) << 7 | (b.is248 ? 0x40 : 0) | b.cls << 4);
      const int start = (k * kDvBlockBytes + kDvBlockStart[j] + 1) * 8;  // the second byte
      area_end[i] = (k * kDvBlockBytes + kDvBlockStart[j + 1]) * 8;
      const int area = area_end[i] - start;
      const int own = std::min(b.bits, area);
      for (int bit = 4; bit < own; ++bit) {
        Writer w{segment, start + bit};
        w.put(bit_of(b.buffer, bit), 1);
      }
      free_at[i] = start + own;
      read_at[i] = own;  // next overflow bit of the block's stream
    }
  }
  auto spread = [&](int first, int count) {
    int donor = first;
    for (int i = first; i < first + count; ++i) {
      const Coded& b = blocks[i];
      while (read_at[i] < b.bits && donor < first + count) {
        if (free_at[donor] >= area_end[donor]) {
          ++donor;
          continue;
        }
        Writer w{segment, free_at[donor]++};
        w.put(bit_of(b.buffer, read_at[i]++), 1);
      }
    }
  };
  for (int k = 0; k < 5; ++k) spread(6 * k, 6);
  spread(0, 30);
  s->segment_number = sequence * 27 + index;
}
