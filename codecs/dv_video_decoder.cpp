// The DV video decoder. A segment's 30 DCT blocks are read in three passes: each block from
// its own space; blocks not finished then from the space other blocks of their macroblock left
// after their end-of-block code; and, when all five macroblocks came in, from what is left
// anywhere in the segment. Finished blocks are dequantised by shifts, transformed back and
// written into the luma/chroma map.
#include "codecs/dv_video_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <emmintrin.h>

#include "codecs/dct8x8.h"
#include "codecs/dct_lanes.h"
#include "codecs/dv_tables.h"
#include "foundation/cpu_features.h"

namespace {

constexpr uint8_t kDone = kDvBlockEnd | kDvBlockError;

// What a complete code does: places `value` after `run` zeros, ends the block, or is an error.
enum CodeAction : uint8_t { kCodePlace, kCodeEnd, kCodeError, kCodeLong };
struct CodeMeaning {
  uint8_t action;
  uint8_t run;
  int16_t value;  // the signed amplitude before quantisation
};

CodeMeaning code_meaning(int length, uint32_t code) {
  if (length == 13 && (code & 0x80)) return {kCodePlace, uint8_t(code & 0x3F), 0};
  if (length == 16) {
    const int amp = int((code >> 1) & 0xFF);
    return {kCodePlace, 0, int16_t(code & 1 ? -amp : amp)};
  }
  if (length < 2 || length > 13) return {kCodeError, 0, 0};
  const DvVlcEntry& e = dv_vlc_entries()[dv_vlc_base(length - 1) + (code >> 1)];
  switch (e.kind) {
    case kDvVlcEnd: return {kCodeEnd, 0, 0};
    case kDvVlcZeroRun: return {kCodePlace, uint8_t(e.run + int(code & 1)), 0};
    case kDvVlcCoefficient: return {kCodePlace, e.run, int16_t(code & 1 ? -e.amp : e.amp)};
    default: return {kCodeError, 0, 0};
  }
}

// Carries out a code's meaning on block b: 0 coefficient placed, 1 end of block or error.
inline int code_apply(DvBlockState* b, CodeMeaning m) {
  if (m.action == kCodeEnd) {
    b->flags |= kDvBlockEnd;
    return 1;
  }
  const int position = b->next + m.run;
  if (m.action != kCodePlace || position > 63) {
    b->flags |= kDvBlockError;
    return 1;
  }
  const uint8_t* scan = b->flags & kDvBlock248 ? kDvScan248 : kDvScan88;
  b->coeffs[scan[position]] = int32_t(m.value) * (int32_t(1) << b->shifts[dv_area(position)]);
  b->next = uint8_t(position + 1);
  return 0;
}

// The first kShortBits bits of a code tell its length; codes of up to that many bits (sign
// included) are known from them at once, longer ones (escapes and the longest codes) are read
// from the whole 16-bit window.
constexpr int kShortBits = 11;
struct ShortCode {
  uint8_t length;
  CodeMeaning meaning;
};

struct ShortCodes {
  ShortCode codes[1u << kShortBits];
  ShortCodes() {
    for (uint32_t prefix = 0; prefix < (1u << kShortBits); ++prefix) {
      const int length = dv_vlc_length(prefix, kShortBits);
      codes[prefix] = {uint8_t(length), length > kShortBits
                                            ? CodeMeaning{kCodeLong, 0, 0}
                                            : code_meaning(length, prefix >> (kShortBits - length))};
    }
  }
};
const ShortCodes kShortCodes;

constexpr int32_t kSegmentBytes = 5 * kDvBlockBytes;

// The segment's bits from bit `pos` on, as many as fit in 64 bits with the first at the top;
// `count` is how many of them are the segment's (those past its end read as 0).
inline uint64_t bits_from(const uint8_t* bytes, int32_t pos, int* count) {
  const int32_t at = pos >> 3;
  uint64_t word = 0;
  if (at + 8 <= kSegmentBytes) {
    std::memcpy(&word, bytes + at, sizeof word);
    word = __builtin_bswap64(word);  // the bytes are most significant first
  } else {
    for (int i = 0; i < 8; ++i) word = word << 8 | (at + i < kSegmentBytes ? bytes[at + i] : 0u);
  }
  *count = 64 - (pos & 7);
  return word << (pos & 7);
}

// `count` (0-16) bits from bit `pos` of the segment, most significant first.
inline uint32_t bits_at(const uint8_t* bytes, int32_t pos, int count) {
  int cached;
  return count == 0 ? 0 : uint32_t(bits_from(bytes, pos, &cached) >> (64 - count));
}

// Reads whole codes for b from src's space while the next code lies whole within it and b has
// no code begun, as code_apply would place them; the block's cursor stays in locals meanwhile.
// Answers true when b has finished.
bool feed_whole_codes(const uint8_t* segment, DvBlockState* b, DvBlockState* src) {
  int32_t pos = src->bit_pos, left = src->bits_left;
  int cached = 0;
  uint64_t cache = 0;
  int next = b->next;
  const uint8_t* scan = b->flags & kDvBlock248 ? kDvScan248 : kDvScan88;
  const uint8_t shifts[4] = {b->shifts[0], b->shifts[1], b->shifts[2], b->shifts[3]};
  uint8_t finished = 0;
  while (left > 0) {
    if (cached < 16) cache = bits_from(segment, pos, &cached);
    const uint32_t window = uint32_t(cache >> 48);
    const ShortCode& sc = kShortCodes.codes[window >> (16 - kShortBits)];
    const int length = sc.length;
    if (length > left) break;  // the code goes on in another space
    const CodeMeaning meaning =
        sc.meaning.action == kCodeLong ? code_meaning(length, window >> (16 - length)) : sc.meaning;
    cache <<= length;
    cached -= length;
    pos += length;
    left -= length;
    if (meaning.action == kCodeEnd) {
      finished = kDvBlockEnd;
      break;
    }
    const int position = next + meaning.run;
    if (meaning.action != kCodePlace || position > 63) {
      finished = kDvBlockError;
      break;
    }
    b->coeffs[scan[position]] = int32_t(meaning.value) * (int32_t(1) << shifts[dv_area(position)]);
    next = position + 1;
  }
  src->bit_pos = pos;
  src->bits_left = left;
  b->next = uint8_t(next);
  b->flags |= finished;
  return finished != 0;
}

// Continues block b's codes with the unread bits of src's space (src may be b itself): whole
// codes at once, a code that runs across spaces bit group by bit group. Answers true when b
// has finished (end of block or error).
bool feed(const uint8_t* segment, DvBlockState* b, DvBlockState* src) {
  if (b->flags & kDone) return true;
  while (src->bits_left > 0) {
    if (b->code_length == 0 && b->pending_count == 0) {
      if (feed_whole_codes(segment, b, src)) return true;
      if (src->bits_left == 0) return false;
    }
    int need;
    if (b->code_length == 0) {
      // Look as far ahead as the longest code to learn the pending code's length at once.
      const int ahead = std::min<int>(16 - b->pending_count, src->bits_left);
      const uint32_t peek = bits_at(segment, src->bit_pos, ahead);
      const uint32_t joined = uint32_t(b->pending) << ahead | peek;
      const int count = b->pending_count + ahead;
      const int length = count >= kShortBits ? kShortCodes.codes[joined >> (count - kShortBits)].length
                                             : dv_vlc_length(joined, count);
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
      const int done = code_apply(b, code_meaning(b->code_length, uint32_t(b->pending)));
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
    for (int d = 0; d < count && !(b->flags & kDone); ++d)
      if (blocks[d].bits_left > 0) feed(segment, b, blocks + d);
  }
}

void block_start(DvBlockState* b, const uint8_t* dif, int macroblock, int j, int qno) {
  const uint8_t* p = dif + kDvBlockStart[j];
  int dc = (p[0] << 1) | (p[1] >> 7);
  if (dc >= 256) dc -= 512;
  std::memset(b->coeffs, 0, sizeof b->coeffs);
  b->coeffs[0] = dc * 4;
  b->flags = (p[1] & 0x40) ? kDvBlock248 : 0;
  std::memcpy(b->shifts, dv_block_shifts((p[1] >> 4) & 3, qno), sizeof b->shifts);
  b->next = 1;
  b->pending = 0;
  b->pending_count = 0;
  b->code_length = 0;
  b->bit_pos = (macroblock * kDvBlockBytes + kDvBlockStart[j]) * 8 + 12;
  b->bits_left = (kDvBlockStart[j + 1] - kDvBlockStart[j]) * 8 - 12;
}

// The samples of a transformed block, clamped to -128..127 and level-shifted, sixteen at a
// time: the saturating packs to 16 and then 8 signed bits are the clamp.
void samples_of(const int32_t* v, uint8_t* out) {
  const __m128i level = _mm_set1_epi8(char(0x80));
  for (int i = 0; i < 64; i += 16) {
    auto at = [&](int k) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i + 4 * k));
    };
    const __m128i words =
        _mm_packs_epi16(_mm_packs_epi32(at(0), at(1)), _mm_packs_epi32(at(2), at(3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(words, level));
  }
}

// The map's words hold Y in bits 8-15, Cr in 16-23 and Cb in 24-31, which on a little-endian
// machine are bytes 1, 2 and 3 of the word; a sample is stored into its byte alone, which spares
// reading the word first.
static_assert(std::endian::native == std::endian::little);
constexpr int kLumaByte = 1, kCrByte = 2, kCbByte = 3;
constexpr uint32_t kLumaMask = 0x0000FF00u;

inline uint8_t* byte_at(uint32_t* map, int line, int px, int byte) {
  return reinterpret_cast<uint8_t*>(map + int64_t(line) * kDvWidth + px) + byte;
}

// Writes a transformed block into the map; a block that would fall outside is skipped.
void block_put(uint32_t* map, int lines, int x, int y, int j, bool is420,
               const int32_t* coeffs) {
  uint8_t v[64];
  samples_of(coeffs, v);
  if (j < 4) {
    if (x < 0 || y < 0 || x + 8 > kDvWidth || y + 8 > lines) return;
    for (int r = 0; r < 8; ++r) {
      uint8_t* row = byte_at(map, y + r, x, kLumaByte);
      for (int i = 0; i < 8; ++i) row[4 * i] = v[8 * r + i];
    }
    return;
  }
  const int byte = j == 4 ? kCrByte : kCbByte;
  auto put = [&](int line, int px, uint8_t value) { *byte_at(map, line, px, byte) = value; };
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

// Transforms an 8-8 luma block and writes it into the map in one go, eight samples a row in
// AVX2 lanes. False (nothing written) when the block's values are too large for the lanes to
// give the exact transform; a block that would fall outside is skipped (true).
__attribute__((target("avx2"))) bool luma_put_avx2(uint32_t* map, int lines, int x, int y,
                                                   const int32_t* coeffs) {
  if (x < 0 || y < 0 || x + 8 > kDvWidth || y + 8 > lines) return true;
  __m256i rows[8];
  if (!dct_inverse_block_lanes(coeffs, rows)) return false;
  const __m256i level = _mm256_set1_epi32(128), low = _mm256_setzero_si256();
  const __m256i high = _mm256_set1_epi32(255), keep = _mm256_set1_epi32(int32_t(~kLumaMask));
  for (int r = 0; r < 8; ++r) {
    const __m256i sample = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(rows[r], level), low), high);
    auto* row = reinterpret_cast<__m256i*>(map + int64_t(y + r) * kDvWidth + x);
    const __m256i words = _mm256_and_si256(_mm256_loadu_si256(row), keep);
    _mm256_storeu_si256(row, _mm256_or_si256(words, _mm256_slli_epi32(sample, 8)));
  }
  return true;
}

const bool kHasAvx2 = cpu_has_avx2();

}  // namespace

int dv_vlc_place(DvBlockState* b, int length, uint32_t code) {
  return code_apply(b, code_meaning(length, code));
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

namespace {

// Asks for the map lines a macroblock's luma blocks cover (its chroma lies in the same words),
// so that they come into the cache while the segment's codes are read.
void macroblock_prefetch(const DvState* s, int row, int column, int index, bool is420) {
  for (int j = 0; j < 4; ++j) {
    int x = 0, y = 0;
    dv_block_position(row, column, index, is420, j, &x, &y);
    if (x < 0 || y < 0 || x + 8 > kDvWidth || y + 8 > int(s->lines)) continue;
    for (int r = 0; r < 8; ++r) {
      const uint32_t* line = s->map.buffer + int64_t(y + r) * kDvWidth + x;
      _mm_prefetch(reinterpret_cast<const char*>(line), _MM_HINT_T0);
    }
  }
}

}  // namespace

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
    const int row = (sequence + kDvSuperRowOffset[k]) % sequences;
    macroblock_prefetch(s, row, kDvSuperColumn[k], index, is420);
    for (int j = 0; j < 6; ++j) {
      block_start(mb + j, dif, k, j, qno);
      mb[j].super_row = row;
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
    const int j = i % 6;
    int x = 0, y = 0;
    dv_block_position(b->super_row, b->super_column, index, is420, j, &x, &y);
    if (j < 4 && !(b->flags & kDvBlock248) && kHasAvx2 &&
        luma_put_avx2(s->map.buffer, int(s->lines), x, y, b->coeffs))
      continue;
    if (b->flags & kDvBlock248)
      dv_inverse_248(b->coeffs);
    else
      dct8x8_inverse(b->coeffs);
    block_put(s->map.buffer, int(s->lines), x, y, j, is420, b->coeffs);
  }
}

namespace {

// The chroma bytes of a word: Cr at bits 16-23, Cb at 24-31.
constexpr uint32_t kChroma = 0xFFFF0000u;

// Weighted means of the chroma of two words, both channels at once: (wa * a + wb * b + half)
// >> shift, each channel apart (the weights sum to 1 << shift, so no channel carries into the
// next).
template <int kWa, int kWb, int kShift>
inline uint32_t chroma_mix(uint32_t a, uint32_t b) {
  const uint32_t half = 1u << (kShift - 1);
  const uint32_t cr = ((kWa * ((a >> 16) & 0xFF) + kWb * ((b >> 16) & 0xFF) + half) >> kShift);
  const uint32_t cb = ((kWa * (a >> 24) + kWb * (b >> 24) + half) >> kShift);
  return cr << 16 | cb << 24;
}

// chroma_mix<3, 1, 2> of four pairs of words at once, in 16-bit halves: a word's Cr (byte 2)
// is the upper half of the word masked with 0x00FF00FF, its Cb (byte 3) the upper half of the
// halves shifted down by 8. The lower halves mix too and are dropped at the end.
inline __m128i chroma_mix31(__m128i a, __m128i b) {
  const __m128i low_bytes = _mm_set1_epi32(0x00FF00FF), two = _mm_set1_epi16(2);
  auto mix = [&](__m128i x, __m128i y) {
    const __m128i triple = _mm_add_epi16(x, _mm_slli_epi16(x, 1));
    return _mm_srli_epi16(_mm_add_epi16(triple, _mm_add_epi16(y, two)), 2);
  };
  const __m128i cr = mix(_mm_and_si128(a, low_bytes), _mm_and_si128(b, low_bytes));
  const __m128i cb = mix(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
  return _mm_and_si128(_mm_or_si128(cr, _mm_slli_epi16(cb, 8)), _mm_set1_epi32(int32_t(kChroma)));
}

// Words 0 and 2 of x, then words 0 and 2 of y.
inline __m128i even_words(__m128i x, __m128i y) {
  const __m128 words =
      _mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(2, 0, 2, 0));
  return _mm_castps_si128(words);
}

}  // namespace

void dv_chroma_expand_420(const uint32_t* map, int lines, uint32_t* out) {
  for (int line = 0; line < lines; ++line) {
    const uint32_t* in = map + int64_t(line) * kDvWidth;
    uint32_t* o = out + int64_t(line) * kDvWidth;
    o[0] = in[0] & (kLumaMask | kChroma);
    // Four pairs of outputs at a time while the reads (up to word 2k + 9) stay in the line.
    const __m128i luma = _mm_set1_epi32(int32_t(kLumaMask));
    int k = 0;
    for (; k + 4 <= 359; k += 4) {
      auto at = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)); };
      const __m128i a = even_words(at(2 * k), at(2 * k + 4));
      const __m128i odd = even_words(at(2 * k + 1), at(2 * k + 5));
      const __m128i b = even_words(at(2 * k + 2), at(2 * k + 6));
      const __m128i first = _mm_or_si128(_mm_and_si128(odd, luma), chroma_mix31(a, b));
      const __m128i second = _mm_or_si128(_mm_and_si128(b, luma), chroma_mix31(b, a));
      auto* out = reinterpret_cast<__m128i*>(o + 2 * k + 1);
      _mm_storeu_si128(out, _mm_unpacklo_epi32(first, second));
      _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(first, second));
    }
    for (; k < 359; ++k) {
      const uint32_t a = in[2 * k], b = in[2 * k + 2];
      o[2 * k + 1] = (in[2 * k + 1] & kLumaMask) | chroma_mix<3, 1, 2>(a, b);
      o[2 * k + 2] = (b & kLumaMask) | chroma_mix<1, 3, 2>(a, b);
    }
    o[719] = (in[719] & kLumaMask) | (in[718] & kChroma);
  }
}

void dv_chroma_expand_411(const uint32_t* map, int lines, uint32_t* out) {
  for (int line = 0; line < lines; ++line) {
    const uint32_t* in = map + int64_t(line) * kDvWidth;
    uint32_t* o = out + int64_t(line) * kDvWidth;
    o[0] = in[0] & (kLumaMask | kChroma);
    o[1] = (in[1] & kLumaMask) | (in[0] & kChroma);
    for (int k = 0; k < 179; ++k) {
      const uint32_t a = in[4 * k], b = in[4 * k + 4];
      o[4 * k + 2] = (in[4 * k + 2] & kLumaMask) | chroma_mix<7, 1, 3>(a, b);
      o[4 * k + 3] = (in[4 * k + 3] & kLumaMask) | chroma_mix<5, 3, 3>(a, b);
      o[4 * k + 4] = (b & kLumaMask) | chroma_mix<3, 5, 3>(a, b);
      o[4 * k + 5] = (in[4 * k + 5] & kLumaMask) | chroma_mix<1, 7, 3>(a, b);
    }
    o[718] = (in[718] & kLumaMask) | (in[716] & kChroma);
    o[719] = (in[719] & kLumaMask) | (in[716] & kChroma);
  }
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
