// The DV video encoder. Each DCT block takes its samples from the map, chooses 8-8 or 2-4-8 by
// how much its adjacent rows differ, is transformed and coded with a class and the
// macroblock's QNO. A segment that does not fit its 2,800 bits first reclassifies its costliest
// macroblocks, then lowers QNOs, then codes fewer scan positions. The codes are packed into
// each block's own space; what overflows goes into the free space left within the macroblock,
// then anywhere in the segment, in the order the decoder reads it back.
#include "codecs/dv_video_encoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>

#include "codecs/dct8x8.h"
#include "codecs/dv_tables.h"
#include "codecs/dv_video_decoder.h"

namespace {

constexpr int kSegmentBits = 2800;
constexpr int kBufferBytes = 128;

struct Coded {
  int32_t coeffs[64];
  int32_t magnitude[64];  // of the coefficients in scan order
  uint64_t at_least[7];   // [s], s 1-6: the scan positions 1-63 whose magnitude is 2^s or more
  int cls;
  bool is248;
  bool chosen;  // first block of a macroblock that went through reclassification
  int bits;     // 4-bit gap + codes + end of block
  uint64_t counted;  // the shifts and scan limit `bits` was counted with (counted_key)
  uint8_t buffer[kBufferBytes];
};

// The code of a (run, amplitude) pair, amplitude 1-255 and sign bit 0, into a bit sink: the
// table's code when it has one, else the zero run's own code (if any) followed by the
// amplitude's code or its escape.
template <typename Sink>
void pair_put(Sink* w, int run, int amp) {
  DvVlcWrite code = dv_vlc_lookup(run, amp);
  if (code.len) {
    w->put(uint32_t(code.code) << 1, code.len);
    return;
  }
  if (run >= 7) {
    w->put(0x7E, 7);
    w->put(uint32_t(run - 1), 6);
  } else if (run >= 3) {
    w->put(0xFAC + uint32_t(run - 3), 12);  // 11111010110x, 11111010111x
  } else if (run >= 1) {
    w->put(0x7CE + uint32_t(run - 1), 11);  // 1111100111x
  }
  code = dv_vlc_lookup(0, amp);
  if (code.len)
    w->put(uint32_t(code.code) << 1, code.len);
  else
    w->put(0x7Fu << 9 | uint32_t(amp) << 1, 16);
}

// Every pair's whole code (at most 29 bits, escapes included) with sign bit 0, its last bit,
// and the code's length.
struct PairCodes {
  uint32_t code[64][256];
  uint8_t bits[64][256];
  PairCodes() : code(), bits() {
    struct Joined {
      uint32_t code = 0;
      int n = 0;
      void put(uint32_t value, int count) {
        code = code << count | value;
        n += count;
      }
    };
    for (int run = 0; run < 64; ++run)
      for (int amp = 1; amp < 256; ++amp) {
        Joined joined;
        pair_put(&joined, run, amp);
        code[run][amp] = joined.code;
        bits[run][amp] = uint8_t(joined.n);
      }
  }
};
const PairCodes kPairCodes;

// Appends codes to a bit buffer through a 64-bit accumulator, most significant bit first.
struct BitWriter {
  uint8_t* bytes;
  uint64_t acc = 0;  // holds the last `count` bits written, not yet stored
  int count = 0;
  int stored = 0;    // whole bytes stored
  void put(uint32_t value, int n) {
    acc = acc << n | value;
    count += n;
    while (count >= 8) {
      count -= 8;
      bytes[stored++] = uint8_t(acc >> count);
    }
  }
  void pair(int run, int amp, uint32_t sign) {
    put(kPairCodes.code[run][amp] | sign, kPairCodes.bits[run][amp]);
  }
  // Stores the last bits, zero-filled to a whole byte.
  void finish() {
    if (count > 0) bytes[stored] = uint8_t(acc << (8 - count));
  }
};

// Counts the bits codes would take.
struct BitCounter {
  int bits = 0;
  void put(uint32_t, int n) { bits += n; }
  void pair(int run, int amp, uint32_t) { bits += kPairCodes.bits[run][amp]; }
};

// Copies `count` bits from src at bit sp to dst at bit dp, most significant first; the other
// bits of dst stay.
void bits_copy(uint8_t* dst, int dp, const uint8_t* src, int sp, int count) {
  while (count > 0) {
    const int n = std::min(count, 8 - (dp & 7));  // up to the end of dst's byte
    const int skip = sp & 7;
    uint32_t window = uint32_t(src[sp >> 3]) << 8;
    if (skip + n > 8) window |= src[(sp >> 3) + 1];
    const uint32_t value = (window >> (16 - skip - n)) & ((1u << n) - 1u);
    const int shift = 8 - (dp & 7) - n;
    const uint32_t mask = ((1u << n) - 1u) << shift;
    dst[dp >> 3] = uint8_t((dst[dp >> 3] & ~mask) | value << shift);
    dp += n;
    sp += n;
    count -= n;
  }
}

// The scan positions 1-63 of each area.
struct AreaMasks {
  uint64_t of[4];
  constexpr AreaMasks() : of() {
    for (int p = 1; p < 64; ++p) of[kDvAreas.of[p]] |= uint64_t(1) << p;
  }
};
constexpr AreaMasks kAreaMasks{};

// The scan positions 1 to limit - 1 whose magnitude stays non-zero after its area's shift.
uint64_t coded_positions(const Coded* b, const uint8_t* shifts, int limit) {
  uint64_t mask = 0;
  for (int a = 0; a < 4; ++a) mask |= b->at_least[shifts[a]] & kAreaMasks.of[a];
  return limit >= 64 ? mask : mask & ((uint64_t(1) << limit) - 1);
}

// The codes of a block's coefficients: (run, amplitude) pairs up to scan position `limit`,
// then the end of block.
template <typename Sink>
void block_codes(const Coded* b, const uint8_t* shifts, int limit, Sink* w) {
  const uint64_t coded = coded_positions(b, shifts, limit);
  const uint8_t* scan = b->is248 ? kDvScan248 : kDvScan88;
  int previous = 0;
  for (uint64_t m = coded; m; m &= m - 1) {
    const int pos = std::countr_zero(m);
    const int amp = std::min(b->magnitude[pos] >> shifts[dv_area(pos)], 255);
    w->pair(pos - previous - 1, amp, uint32_t(b->coeffs[scan[pos]] < 0));
    previous = pos;
  }
  w->put(kDvEndOfBlock, kDvEndOfBlockLength);
}

// The shifts and scan limit that decide a block's codes, as one value.
uint64_t counted_key(const uint8_t* shifts, int limit) {
  uint32_t four;
  std::memcpy(&four, shifts, sizeof four);
  return uint64_t(four) << 8 | uint64_t(limit);
}

// The bits the block takes with its 4-bit gap, for choosing the segment's quantisation. Many
// QNOs give a block the same shifts, and so the same codes: those are counted only once.
void code_block(Coded* b, int qno, int limit) {
  const uint8_t* shifts = dv_block_shifts(b->cls, qno);
  const uint64_t key = counted_key(shifts, limit);
  if (b->counted == key) return;
  BitCounter counter;
  counter.put(0, 4);
  block_codes(b, shifts, limit, &counter);
  b->bits = counter.bits;
  b->counted = key;
}

// The block's gap and codes into its buffer, once its quantisation is chosen.
void write_block(Coded* b, int qno, int limit) {
  BitWriter w{b->buffer};
  w.put(0, 4);
  block_codes(b, dv_block_shifts(b->cls, qno), limit, &w);
  w.finish();
}

// Which scan positions reach each power of two a quantisation shift can take (2 to 64), found
// from the magnitudes saturated to 16 bits and to bytes, sixteen positions at a time. Answers
// the positions 1-63 whose magnitude is 509 or more.
uint64_t level_masks(Coded* b) {
  __m128i bytes[4];
  const __m128i loud = _mm_set1_epi16(508);
  uint64_t large = 0;
  for (int q = 0; q < 4; ++q) {
    const __m128i* m = reinterpret_cast<const __m128i*>(b->magnitude + 16 * q);
    const __m128i low = _mm_packs_epi32(_mm_loadu_si128(m), _mm_loadu_si128(m + 1));
    const __m128i high = _mm_packs_epi32(_mm_loadu_si128(m + 2), _mm_loadu_si128(m + 3));
    bytes[q] = _mm_packus_epi16(low, high);
    const __m128i above =
        _mm_packs_epi16(_mm_cmpgt_epi16(low, loud), _mm_cmpgt_epi16(high, loud));
    large |= uint64_t(uint32_t(_mm_movemask_epi8(above))) << (16 * q);
  }
  for (int s = 1; s <= 6; ++s) {
    const __m128i least = _mm_set1_epi8(char(1 << s));
    uint64_t mask = 0;
    for (int q = 0; q < 4; ++q) {
      const __m128i reached = _mm_cmpeq_epi8(_mm_max_epu8(bytes[q], least), bytes[q]);
      mask |= uint64_t(uint32_t(_mm_movemask_epi8(reached))) << (16 * q);
    }
    b->at_least[s] = mask & ~uint64_t(1);
  }
  return large & ~uint64_t(1);
}

// The magnitudes of the coefficients in scan order.
void scan_order(Coded* b) {
  const uint8_t* scan = b->is248 ? kDvScan248 : kDvScan88;
  for (int pos = 0; pos < 64; ++pos) b->magnitude[pos] = std::abs(b->coeffs[scan[pos]]);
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

// The luma/chroma word of one pixel word.
uint32_t ycrcb_of(uint32_t word) {
  const int r = int((word >> 16) & 0xFF), g = int((word >> 8) & 0xFF), b = int(word & 0xFF);
  const int ys = 263 * r + 512 * g + 100 * b;
  const int y = 16 + std::min(ys >> 10, 219);
  const int cb = 128 + std::clamp((450 * b - 151 * r - 297 * g) >> 10, -112, 111);
  const int cr = 128 + std::clamp((450 * r - 376 * g - 72 * b) >> 10, -112, 111);
  return uint32_t(cb) << 24 | uint32_t(cr) << 16 | uint32_t(y) << 8 | uint32_t(b);
}

// A 16-bit pair (low, high) for _mm_madd_epi16 in every lane.
__m128i weights(int16_t low, int16_t high) {
  return _mm_set1_epi32(int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16));
}

// ycrcb_of for four words: each weighted sum from the (blue, red) pair and green of a word,
// shifted down and packed into 16-bit lanes, exact for these small values.
struct Sums {
  __m128i y, cb, cr;
};
Sums sums_of(__m128i words) {
  const __m128i blue_red = _mm_and_si128(words, _mm_set1_epi32(0x00FF00FF));
  const __m128i green = _mm_and_si128(_mm_srli_epi32(words, 8), _mm_set1_epi32(0xFF));
  auto sum = [&](int16_t kb, int16_t kr, int16_t kg) {
    const __m128i t = _mm_add_epi32(_mm_madd_epi16(blue_red, weights(kb, kr)),
                                    _mm_madd_epi16(green, weights(kg, 0)));
    return _mm_srai_epi32(t, 10);
  };
  return {sum(100, 263, 512), sum(450, -151, -297), sum(-72, 450, -376)};
}

}  // namespace

void dv_rgb_to_ycrcb(uint32_t* words, int64_t n) {
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i* at = reinterpret_cast<__m128i*>(words + i);
    const __m128i w0 = _mm_loadu_si128(at), w1 = _mm_loadu_si128(at + 1);
    const Sums s0 = sums_of(w0), s1 = sums_of(w1);
    const __m128i low_chroma = _mm_set1_epi16(-112), high_chroma = _mm_set1_epi16(111);
    auto chroma = [&](__m128i a, __m128i b) {
      const __m128i c =
          _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(a, b), low_chroma), high_chroma);
      return _mm_add_epi16(c, _mm_set1_epi16(128));
    };
    const __m128i y = _mm_add_epi16(_mm_min_epi16(_mm_packs_epi32(s0.y, s1.y), _mm_set1_epi16(219)),
                                    _mm_set1_epi16(16));
    const __m128i cb = chroma(s0.cb, s1.cb), cr = chroma(s0.cr, s1.cr);
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i blue = _mm_packs_epi32(_mm_and_si128(w0, byte), _mm_and_si128(w1, byte));
    const __m128i low = _mm_or_si128(blue, _mm_slli_epi16(y, 8));    // B, Y
    const __m128i high = _mm_or_si128(cr, _mm_slli_epi16(cb, 8));    // Cr, Cb
    _mm_storeu_si128(at, _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(at + 1, _mm_unpackhi_epi16(low, high));
  }
  for (; i < n; ++i) words[i] = ycrcb_of(words[i]);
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
      scan_order(b);
      // A block with an AC coefficient of 509 or more starts in class 3, the others in 0.
      b->cls = level_masks(b) ? 3 : 0;
      b->chosen = false;
      b->counted = ~uint64_t(0);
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

  for (int i = 0; i < 30; ++i) write_block(blocks + i, qno[i / 6], limit);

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
      bits_copy(segment, start + 4, b.buffer, 4, own - 4);
      free_at[i] = start + own;
      read_at[i] = own;  // next overflow bit of the block's stream
    }
  }
  auto spread = [&](int first, int count) {
    int donor = first;
    for (int i = first; i < first + count; ++i) {
      const Coded& b = blocks[i];
      while (read_at[i] < b.bits && donor < first + count) {
        const int n = std::min(b.bits - read_at[i], area_end[donor] - free_at[donor]);
        if (n <= 0) {
          ++donor;
          continue;
        }
        bits_copy(segment, free_at[donor], b.buffer, read_at[i], n);
        free_at[donor] += n;
        read_at[i] += n;
      }
    }
  };
  for (int k = 0; k < 5; ++k) spread(6 * k, 6);
  spread(0, 30);
  s->segment_number = sequence * 27 + index;
}
